// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { buildMarkup, localiseModifier } from '../../src/ui/markup';
import { icon, iconNames } from '../../src/ui/icons';
import manifest from '../../../src/updates/manifest.json';

const REGION_IDS = [
  'outline-toggle', 'document-title', 'document-subtitle', 'open', 'quick-recent', 'file-menu-toggle', 'find-toggle',
  'edit-toggle', 'settings-toggle', 'file-menu', 'new-file', 'recent-toggle', 'recovery-toggle', 'reload', 'export-pdf',
  'print-document', 'resource-root', 'reset-resource-root', 'reveal-file', 'settings-panel', 'recovery-panel',
  'recovery-close', 'recovery-items', 'recovery-banner', 'recovery-count', 'recovery-open', 'recovery-dismiss',
  'focus-exit', 'recent-panel', 'clear-recent', 'close-recent', 'recent-items', 'find-bar', 'find-input', 'find-scope',
  'find-count', 'find-prev', 'find-next', 'find-close', 'editing-bar', 'recovery-state', 'save-as', 'save-file',
  'conflict-bar', 'load-disk', 'conflict-save-as', 'outline', 'outline-count', 'outline-close', 'outline-filter',
  'outline-items', 'outline-no-results', 'outline-resizer', 'editor-pane', 'editor-dirty', 'editor', 'editor-resizer',
  'reader', 'empty-state', 'document-shell', 'document-meta', 'document-notice', 'markdown', 'status-dot', 'status-text',
  'word-count', 'reading-divider', 'reading-progress', 'drop-overlay', 'back-top', 'toast', 'file-input', 'empty-open',
  'empty-new', 'sample', 'settings-close', 'font-down', 'font-value', 'font-up', 'line-height', 'wide-toggle',
  'reset-appearance', 'remember-position', 'outline-follow', 'code-wrap', 'focus-toggle', 'linked-scroll', 'reset-layout',
  'background-mode', 'background-help', 'shortcut-list', 'settings-clear-history', 'clear-positions', 'settings-recovery',
  'app-version', 'automatic-updates', 'check-updates', 'update-help', 'settings-save-state',
];

function build(native: boolean): HTMLElement {
  const app = document.createElement('div');
  app.innerHTML = buildMarkup(native);
  return app;
}

describe('application markup', () => {
  it('has every region and control, each id once', () => {
    const app = build(true);
    for (const id of REGION_IDS) expect(app.querySelectorAll(`#${id}`), id).toHaveLength(1);
    const ids = Array.from(app.querySelectorAll('[id]'), (element) => element.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('starts with the document controls disabled', () => {
    for (const native of [true, false]) {
      const app = build(native);
      for (const id of ['outline-toggle', 'find-toggle', 'edit-toggle', 'reload', 'export-pdf', 'print-document']) {
        expect((app.querySelector(`#${id}`) as HTMLButtonElement).disabled, id).toBe(true);
      }
      for (const id of ['recovery-toggle', 'resource-root', 'reset-resource-root', 'reveal-file']) {
        expect((app.querySelector(`#${id}`) as HTMLButtonElement).disabled, id).toBe(!native);
      }
    }
  });

  it('shows the program\'s version from the application manifest on the about card', () => {
    expect(manifest.version).toMatch(/^\d+\.\d+\.\d+$/);
    for (const native of [true, false]) expect(build(native).querySelector('#app-version')?.textContent).toBe(manifest.version);
  });

  it('tells browser mode apart in its first texts', () => {
    expect(build(true).querySelector('#status-text')?.textContent).toBe('本地阅读，自动同步');
    expect(build(false).querySelector('#status-text')?.textContent).toBe('浏览器预览 · 文件不会上传');
    expect(build(false).querySelector('#word-count')?.textContent).toBe('一份文字，一段安静的时间');
    expect(build(false).querySelector('#background-help')?.textContent).toBe('后台运行仅在桌面版可用。');
  });

  it('shows only the welcome screen of the reading area at first', () => {
    const app = build(false);
    expect((app.querySelector('#empty-state') as HTMLElement).hidden).toBe(false);
    expect((app.querySelector('#document-shell') as HTMLElement).hidden).toBe(true);
    expect(app.querySelector('#document-title')?.innerHTML).toBe('澄页<span class="brand-en">Ombrel</span>');
    expect(app.querySelector('#conflict-bar')?.textContent).toContain('文件已在外部更新，你的修改已保留。');
    const input = app.querySelector('#file-input') as HTMLInputElement;
    expect(input.type).toBe('file');
    expect(input.accept).toBe('.md,.markdown,.mdown,.mkd,text/markdown');
    expect(input.hidden).toBe(true);
  });

  it('replaces the Apple modifier in titles, key hints and the editing hint', () => {
    const app = build(false);
    localiseModifier(app, 'Ctrl');
    expect(app.innerHTML).not.toMatch(/title="[^"]*⌘/);
    expect(app.querySelector('#empty-open kbd')?.textContent).toBe('Ctrl O');
    expect(app.querySelector('.editing-hint')?.textContent).toBe('修改后按 Ctrl S 保存');
    expect(app.querySelector('#open')?.getAttribute('title')).toBe('打开文档（Ctrl O）');
    const apple = build(false);
    localiseModifier(apple, '⌘');
    expect(apple.querySelector('#empty-open kbd')?.textContent).toBe('⌘ O');
  });
});

describe('icons', () => {
  it('draws the 24 named icons as hidden line drawings', () => {
    expect(iconNames).toHaveLength(24);
    const holder = document.createElement('div');
    for (const name of iconNames) {
      holder.innerHTML = icon(name);
      const svg = holder.querySelector('svg')!;
      expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
      expect(svg.getAttribute('width')).toBe('20');
      expect(svg.getAttribute('stroke-width')).toBe('1.55');
      expect(svg.getAttribute('stroke-linecap')).toBe('round');
      expect(svg.getAttribute('stroke-linejoin')).toBe('round');
      expect(svg.getAttribute('aria-hidden')).toBe('true');
      expect(svg.childElementCount, name).toBeGreaterThan(0);
    }
  });

  it('draws an empty icon for any other name', () => {
    const holder = document.createElement('div');
    holder.innerHTML = icon('unknown');
    expect(holder.querySelector('svg')?.childElementCount).toBe(0);
  });
});
