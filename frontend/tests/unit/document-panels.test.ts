// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { RecoveryDraft } from '../../src/bridge/binding';
import { restoredRecord } from '../../src/document/records';
import { cleanClone } from '../../src/panels/print-copy';
import { cutIntoRuns, LONG_PARAGRAPH, PARAGRAPH_RUN_CLASS } from '../../src/render/paragraph-runs';
import { cutIntoParts, PART_CLASS, PART_ROWS } from '../../src/render/table-parts';
import {
  MENU_BUTTONS,
  backgroundChangedText,
  bannerText,
  draftDetail,
  exportedText,
  menuButtonEnabled,
  menuFocusIndex,
  missingImageText,
  offeredDrafts,
  recentPathLine,
  resourceRootText,
  type MenuContext,
} from '../../src/panels/rules';

describe('file menu buttons', () => {
  const shell: MenuContext = { native: true, busy: false, hasDocument: true, kind: 'native' };
  // Each row: a situation and the buttons enabled in it, in menu order.
  it.each<[string, MenuContext, string[]]>([
    ['shell, native document', shell, [...MENU_BUTTONS]],
    ['shell, busy', { ...shell, busy: true }, MENU_BUTTONS.filter((id) => id !== 'new-file')],
    ['shell, no document yet', { ...shell, hasDocument: false }, ['new-file', 'recent-toggle', 'recovery-toggle', 'reveal-file']],
    ['shell, new document', { ...shell, kind: 'new' }, ['new-file', 'recent-toggle', 'recovery-toggle', 'export-pdf', 'print-document', 'reveal-file']],
    ['shell, sample', { ...shell, kind: 'sample' }, ['new-file', 'recent-toggle', 'recovery-toggle', 'export-pdf', 'print-document', 'reveal-file']],
    ['browser, picked file', { native: false, busy: false, hasDocument: true, kind: 'browser' }, ['new-file', 'recent-toggle', 'export-pdf', 'print-document']],
    ['browser, nothing open', { native: false, busy: false, hasDocument: false, kind: 'sample' }, ['new-file', 'recent-toggle']],
  ])('%s', (_name, context, enabled) => {
    expect(MENU_BUTTONS.filter((id) => menuButtonEnabled(id, context))).toEqual(enabled);
  });
});

describe('moving in the file menu', () => {
  // Buttons 0, 2, 3 and 5 enabled.
  const enabled = [true, false, true, true, false, true];
  it.each<[string, number, number | null]>([
    ['ArrowDown', 0, 2],
    ['ArrowDown', 3, 5],
    ['ArrowDown', 5, 0],
    ['ArrowUp', 2, 0],
    ['ArrowUp', 0, 5],
    ['Home', 5, 0],
    ['End', 0, 5],
    ['ArrowDown', -1, 0],
    ['ArrowUp', -1, 5],
    ['Enter', 2, null],
    ['ArrowRight', 2, null],
  ])('%s from %d goes to %s', (key, from, to) => {
    expect(menuFocusIndex(key, from, enabled)).toBe(to);
  });

  it('goes nowhere when nothing is enabled', () => {
    expect(menuFocusIndex('ArrowDown', 0, [false, false])).toBeNull();
  });
});

function draft(fields: Partial<RecoveryDraft>): RecoveryDraft {
  return { id: 'KEYKEYKEYKEY', name: 'notes.md', originalPath: '', markdown: '', updatedAt: '', error: '', ...fields };
}

describe('recovery drafts', () => {
  it('offers every draft but the one of the text being edited', () => {
    const drafts = [draft({ id: 'AAAAAAAAAA' }), draft({ id: 'BBBBBBBBBB' }), draft({ id: 'CCCCCCCCCC' })];
    expect(offeredDrafts(drafts, 'BBBBBBBBBB').map((d) => d.id)).toEqual(['AAAAAAAAAA', 'CCCCCCCCCC']);
    expect(offeredDrafts(drafts, '')).toHaveLength(3);
    expect(offeredDrafts(drafts, undefined)).toHaveLength(3);
    expect(bannerText(2)).toBe('发现 2 份未保存的恢复副本');
  });

  it.each<[string, Partial<RecoveryDraft>, string]>([
    ['time and place', { updatedAt: '2026-01-02T03:04:05Z', originalPath: '/home/a/notes.md' }, 'T<2026-01-02T03:04:05Z> · /home/a/notes.md'],
    ['a document without a file', { updatedAt: '2026-01-02T03:04:05Z' }, 'T<2026-01-02T03:04:05Z> · 未命名文档'],
    ['no time', { originalPath: '/home/a/notes.md' }, '/home/a/notes.md'],
    ['an error wins', { updatedAt: '2026-01-02T03:04:05Z', error: '恢复副本损坏，原文件不受影响' }, '恢复副本损坏，原文件不受影响'],
  ])('detail line: %s', (_name, fields, line) => {
    expect(draftDetail(draft(fields), (time) => `T<${time}>`)).toBe(line);
  });

  it('restores a draft as a new document under its name, time and key', () => {
    const record = restoredRecord(draft({ id: 'RESTOREDKEY1', name: '计划.md', updatedAt: '2026-01-02T03:04:05Z', markdown: 'text' }));
    expect(record).toMatchObject({ name: '计划.md', path: '', markdown: '', updatedAt: '2026-01-02T03:04:05Z', recoveryKey: 'RESTOREDKEY1', replaceDraft: true });
  });
});

describe('panel texts', () => {
  it.each<[string, string]>([
    [recentPathLine('/a/b.md', false), '/a/b.md'],
    [recentPathLine('/a/b.md', true), '文件不可访问 · /a/b.md'],
    [missingImageText('流程图'), '图片未加载：流程图'],
    [missingImageText(''), '图片未加载：图片'],
    [exportedText('/home/a/notes.pdf'), 'PDF 已导出：/home/a/notes.pdf'],
    [exportedText(''), '已取消导出。'],
    [backgroundChangedText(true), '关闭窗口后将留在菜单栏 / 系统托盘。'],
    [backgroundChangedText(false), '关闭窗口时将退出应用。'],
    [resourceRootText(true), '已恢复到当前文档目录。'],
    [resourceRootText(false), '已设置文档根目录，仅在本次运行中有效。'],
  ])('%s', (text, expected) => {
    expect(text).toBe(expected);
  });
});

describe('the print copy', () => {
  it('leaves the document and takes out what belongs to the view', () => {
    const article = document.createElement('article');
    article.id = 'markdown';
    article.className = 'markdown';
    article.innerHTML = [
      '<span class="source-position"></span><details class="front-matter"><summary>文档信息</summary><pre>a: 1</pre></details>',
      '<span class="source-position"></span><p>An <mark class="search-hit">ite</mark>m and <mark class="search-hit search-current">ite</mark>ms.</p>',
      '<span class="source-position"></span><pre><span class="code-language">js</span><button class="wrap-code">换行</button><code>let a;</code></pre>',
      '<span class="source-position"></span><section class="mermaid-block"><div class="diagram-view"><img alt="d"></div><details class="diagram-source"><summary>源码</summary><pre><code>graph TD</code></pre></details></section>',
      '<span class="source-position"></span><details><summary>More</summary><p>Folded.</p></details>',
    ].join('');
    const clone = article.cloneNode(true) as HTMLElement;
    cleanClone(clone);
    expect(clone.id).toBe('');
    expect(clone.querySelectorAll('.source-position, button, .code-language, .diagram-source, .front-matter, mark')).toHaveLength(0);
    expect(clone.querySelector('p')!.childNodes).toHaveLength(1);
    expect(clone.querySelector('p')!.textContent).toBe('An item and items.');
    expect(clone.querySelector('pre code')!.textContent).toBe('let a;');
    expect(clone.querySelector('.diagram-view img')).not.toBeNull();
    expect([...clone.querySelectorAll('details')].map((details) => details.hasAttribute('open'))).toEqual([true]);
    // The article on screen keeps all of it.
    expect(article.querySelectorAll('mark, button, .source-position')).toHaveLength(8);
  });

  it('holds a long table whole, which paper heads on every page', () => {
    const article = document.createElement('article');
    const rows = Array.from({ length: PART_ROWS * 2 }, (_, i) => `<tr><td>${i}</td></tr>\n`).join('');
    article.innerHTML = `<div class="table-scroll"><table><thead><tr><th>n</th></tr></thead><tbody>${rows}</tbody></table></div>`;
    const region = article.firstElementChild!;
    cutIntoParts(region, region.querySelector('table')!);
    const clone = article.cloneNode(true) as HTMLElement;
    cleanClone(clone);
    expect(clone.querySelectorAll('table')).toHaveLength(1);
    expect(clone.querySelector('tbody')!.children).toHaveLength(PART_ROWS * 2);
    expect(article.querySelectorAll(`.${PART_CLASS}`)).toHaveLength(1);
  });

  it('holds a very long paragraph unbroken, as one run of text', () => {
    const article = document.createElement('article');
    article.innerHTML = `<p>${'word '.repeat(LONG_PARAGRAPH)}</p>`;
    cutIntoRuns(article.querySelector('p')!);
    const clone = article.cloneNode(true) as HTMLElement;
    cleanClone(clone);
    expect(clone.querySelector('p')!.children).toHaveLength(0);
    expect(clone.textContent).toBe(article.textContent);
    expect(article.querySelectorAll(`.${PARAGRAPH_RUN_CLASS}`).length).toBeGreaterThan(1);
  });
});
