// Accessibility of every view of the page, checked with axe-core in
// Chromium: each view in the light and dark themes against every rule, and
// in the other themes (warm paper, sage, following the system in both its
// schemes) against the colour-contrast rule. The views are a table, so that
// a new panel is one more row.
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { fakeRuntime, fixture, openPage, pickFile, readerDocument, useHarness } from './harness';
import { commandsFor } from '../../src/open/shortcuts';

const harness = useHarness();
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const documentWith = (fields: Record<string, unknown> = {}) => readerDocument({ markdown: fixture('full.md'), ...fields });

interface View {
  name: string;
  /** Runs inside the stand-in of the desktop shell with these answers; in browser mode when absent. */
  shell?: Record<string, unknown>;
  /** Brings the freshly opened page into the view. */
  enter(page: Page): Promise<void>;
}

/** The full fixture, rendered with its diagram drawn and its formulas typeset. */
async function openFull(page: Page): Promise<void> {
  await pickFile(page, 'full.md', fixture('full.md'));
  await renderedFull(page);
}

async function renderedFull(page: Page): Promise<void> {
  await page.waitForSelector('#document-shell:not([hidden])');
  await page.waitForSelector('pre > code.hljs .hljs-keyword');
  await page.waitForFunction(() => {
    const image = document.querySelector<HTMLImageElement>('.mermaid-block .mermaid-image');
    return image !== null && image.complete && image.naturalWidth > 0;
  }, undefined, { timeout: 20_000 });
  await page.waitForSelector('#markdown .katex-display');
}

async function settingsTab(page: Page, tab: string): Promise<void> {
  await page.click('#settings-toggle');
  await page.click(`#settings-tab-${tab}`);
  await page.waitForSelector(`#settings-${tab}:not([hidden])`);
}

async function emit(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(
    ([name, value]) => (window as unknown as { __fake: { emit(e: unknown, p: unknown): void } }).__fake.emit(name, value),
    [event, payload] as const,
  );
}

const views: View[] = [
  { name: 'the welcome screen', enter: async () => {} },
  { name: 'a full rendered document', enter: openFull },
  {
    name: 'edit mode',
    enter: async (page) => {
      await openFull(page);
      await page.click('#edit-toggle');
      await page.waitForSelector('#editor-pane:not([hidden])');
    },
  },
  {
    name: 'the outline with a filter',
    enter: async (page) => {
      await openFull(page);
      await page.fill('#outline-filter', '表');
      await page.fill('#outline-filter', '没有这一章');
      await page.waitForSelector('#outline-no-results:not([hidden])');
      await page.fill('#outline-filter', '表');
    },
  },
  {
    name: 'find in the rendered text',
    enter: async (page) => {
      await openFull(page);
      await page.keyboard.press('Control+F');
      await page.fill('#find-input', '文档');
      await page.waitForFunction(() => /\d/.test(document.getElementById('find-count')!.textContent ?? ''));
    },
  },
  {
    name: 'find in the source',
    enter: async (page) => {
      await openFull(page);
      await page.click('#edit-toggle');
      await page.keyboard.press('Control+F');
      await page.selectOption('#find-scope', 'source');
      await page.fill('#find-input', '文档');
      await page.waitForFunction(() => /\d/.test(document.getElementById('find-count')!.textContent ?? ''));
    },
  },
  ...['appearance', 'reading', 'shortcuts', 'data', 'about'].map((tab) => ({
    name: `the settings on the ${tab} tab`,
    shell: { 'Reader.BackgroundMode': true },
    enter: (page: Page) => settingsTab(page, tab),
  })),
  {
    name: 'the file menu',
    shell: { 'Reader.Current': documentWith() },
    enter: async (page) => {
      await renderedFull(page);
      await page.click('#file-menu-toggle');
      await page.waitForSelector('#file-menu:not([hidden])');
    },
  },
  {
    name: 'the conflict bar',
    shell: { 'Reader.Current': documentWith() },
    enter: async (page) => {
      await renderedFull(page);
      await page.click('#edit-toggle');
      await page.focus('#editor');
      await page.keyboard.type('x');
      await emit(page, 'document-changed', documentWith({ markdown: '# Elsewhere\n', revision: 6 }));
      await page.waitForSelector('#conflict-bar:not([hidden])');
    },
  },
  {
    name: 'the recent panel with a missing file',
    shell: {
      'Reader.Current': documentWith(),
      'Reader.Recent': [
        { path: '/home/reader/notes/plan.md', name: 'plan.md', openedAt: '2025-03-01T09:30:00+08:00', missing: false },
        { path: '/media/usb/gone.md', name: 'gone.md', openedAt: '2025-02-01T09:30:00+08:00', missing: true },
      ],
    },
    enter: async (page) => {
      await renderedFull(page);
      await page.click('#quick-recent');
      await page.waitForSelector('.recent-row');
    },
  },
  {
    name: 'the recovery banner and panel',
    shell: {
      'Reader.Current': documentWith(),
      'Reader.RecoveryDrafts': ['AAAAAAAAAAAA', 'BBBBBBBBBBBB'].map((id) => ({
        id, name: `${id.toLowerCase()}.md`, originalPath: `/home/reader/${id.toLowerCase()}.md`, markdown: '',
        updatedAt: '2026-01-02T03:04:05Z', error: id.startsWith('B') ? '恢复副本损坏，原文件不受影响' : '',
      })),
    },
    enter: async (page) => {
      await renderedFull(page);
      await page.waitForSelector('#recovery-banner:not([hidden])');
      await page.click('#recovery-open');
      await page.waitForSelector('#recovery-panel:not([hidden]) .recovery-row');
    },
  },
  {
    name: 'the export dialog',
    // A document whose every image loads, so that no question comes first.
    shell: { 'Reader.Current': documentWith({ markdown: '# 导出\n\n正文。\n' }) },
    enter: async (page) => {
      await page.waitForSelector('#markdown h1');
      await page.click('#file-menu-toggle');
      await page.click('#export-pdf');
      await page.waitForSelector('dialog.export-dialog[open]', { timeout: 20000 });
    },
  },
  {
    name: 'a toast',
    shell: { 'Reader.Current': documentWith() },
    enter: async (page) => {
      await renderedFull(page);
      await emit(page, 'notice', '文件已被删除或移动。');
      await page.waitForSelector('#toast:not([hidden])');
    },
  },
];

/**
 * Rules switched off for single elements, each with the reason it cannot
 * apply there: [rule id, CSS selector of the element, why].
 */
const exceptions: ReadonlyArray<[rule: string, selector: string, why: string]> = [
  // The splitters stand between two landmarks and belong to neither: moving
  // one into the pane on either side would make it part of that pane only.
  // Each is named, focusable and announced as a separator.
  ['region', '#outline-resizer', 'a splitter between the outline and the page'],
  ['region', '#editor-resizer', 'a splitter between the editor and the preview'],
];

type Palette = 'light' | 'dark' | 'warm' | 'sage' | 'system';
const themes: ReadonlyArray<[theme: Palette, scheme: 'light' | 'dark', everyRule: boolean]> = [
  ['light', 'light', true],
  ['dark', 'dark', true],
  ['warm', 'light', false],
  ['sage', 'light', false],
  ['system', 'light', false],
  ['system', 'dark', false],
];

/** The violations axe finds in the page as it is, one line per element. */
async function audit(page: Page, everyRule: boolean): Promise<string[]> {
  const results = await page.evaluate(async (onlyContrast) => {
    const axe = (window as unknown as { axe: { run(context: unknown, options: unknown): Promise<{ violations: Array<{ id: string; nodes: Array<{ target: string[]; failureSummary?: string }> }> }> } }).axe;
    const { violations } = await axe.run(document, {
      resultTypes: ['violations'],
      ...(onlyContrast ? { runOnly: { type: 'rule', values: ['color-contrast'] } } : {}),
    });
    return violations.map((violation) => ({
      id: violation.id,
      nodes: violation.nodes.map((node) => ({ target: node.target.join(' '), summary: node.failureSummary ?? '' })),
    }));
  }, !everyRule);
  const found: string[] = [];
  for (const violation of results) {
    for (const node of violation.nodes) {
      const excepted = await Promise.all(
        exceptions
          .filter(([rule]) => rule === violation.id)
          .map(([, selector]) => page.$eval(node.target, (element, wanted) => element.matches(wanted), selector).catch(() => false)),
      );
      if (!excepted.includes(true)) found.push(`${violation.id} at ${node.target}: ${node.summary.replace(/\s+/g, ' ')}`);
    }
  }
  return found;
}

describe('accessibility of every view', () => {
  it.each(views)('$name has no violations in any theme', async (view) => {
    const init = view.shell ? `${fakeRuntime}\nwindow.__fake.answers = ${JSON.stringify(view.shell)};` : undefined;
    const { page } = await openPage(harness(), init);
    await view.enter(page);
    // A theme's colours otherwise pass through each other for a moment.
    await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' });
    await page.evaluate(axeSource);
    const found: string[] = [];
    for (const [theme, scheme, everyRule] of themes) {
      await page.emulateMedia({ colorScheme: scheme });
      // The palette is the root's theme attribute, which the theme buttons set.
      await page.evaluate((value) => {
        document.documentElement.dataset.theme = value;
      }, theme);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      for (const line of await audit(page, everyRule)) found.push(`${theme} (${scheme}): ${line}`);
    }
    expect(found).toEqual([]);
  }, 120_000);
});

/** The focused element, told apart by its id or else its tag and text. */
const focused = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return '';
    return element.id ? `#${element.id}` : `${element.tagName.toLowerCase()} ${(element.textContent ?? '').trim().slice(0, 20)}`;
  });

/** Presses Tab (or Shift+Tab) until `selector` has the focus; fails after `limit` presses. */
async function tabTo(page: Page, selector: string, { back = false, limit = 80 } = {}): Promise<void> {
  for (let i = 0; i < limit; i++) {
    if (await page.evaluate((wanted) => document.activeElement?.matches(wanted) ?? false, selector)) return;
    // In the editor Tab indents; Escape first lets the next Tab leave it.
    if ((await focused(page)) === '#editor') await page.keyboard.press('Escape');
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`Tab never reached ${selector}; the focus is on ${await focused(page)}`);
}

describe('the keyboard alone', () => {
  it('reaches the control of every command, and the focus is always shown', async () => {
    const answers = { 'Reader.Current': documentWith({ markdown: '# Notes\n\nFirst text with [a link](https://example.com/).\n\n## Second\n\n```js\nlet x = 1;\n```\n' }) };
    const { page } = await openPage(harness(), `${fakeRuntime}\nwindow.__fake.answers = ${JSON.stringify(answers)};`);
    await page.waitForSelector('#markdown h1');
    // Without transitions, an element's style at the moment it takes or
    // loses the focus is its final style in that state.
    await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' });
    // Each element that takes the focus is written down with what its focus
    // ring is made of while focused and again once the focus has left it.
    await page.evaluate(() => {
      const look = (element: Element) => {
        const ring = element.matches('.switch-row input') ? element.nextElementSibling! : element;
        const style = getComputedStyle(ring);
        return [style.outlineStyle, style.outlineWidth, style.outlineColor, style.boxShadow, style.borderColor, style.backgroundColor].join(' | ');
      };
      const log: Array<{ name: string; on: string; off?: string; element: Element }> = [];
      (window as unknown as { __focusLog: typeof log }).__focusLog = log;
      document.addEventListener('focusin', (event) => {
        const element = event.target as HTMLElement;
        const name = element.id ? `#${element.id}` : `${element.tagName.toLowerCase()} ${(element.textContent ?? '').trim().slice(0, 20)}`;
        log.push({ name, on: look(element), element });
      });
      document.addEventListener('focusout', (event) => {
        const entry = [...log].reverse().find((item) => item.element === event.target);
        setTimeout(() => {
          if (entry && document.activeElement !== entry.element) entry.off = look(entry.element);
        }, 0);
      });
    });

    const reached: Record<string, string> = {};
    const reach = async (command: string, selector: string) => {
      await tabTo(page, selector);
      reached[command] = selector;
    };

    // The toolbar, in order, from the top of the page.
    await reach('outline', '#outline-toggle');
    const toolbar: string[] = [await focused(page)];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      toolbar.push(await focused(page));
    }
    expect(toolbar).toEqual(['#outline-toggle', '#open', '#quick-recent', '#file-menu-toggle', '#find-toggle', '#edit-toggle', '#settings-toggle']);
    reached.open = '#open';
    reached.settings = '#settings-toggle';

    // The file menu: Enter opens it on its first item, Tab walks it, Escape
    // closes it and gives the focus back.
    await tabTo(page, '#file-menu-toggle', { back: true });
    await page.keyboard.press('Enter');
    expect(await focused(page)).toBe('#new-file');
    reached.new = '#new-file';
    await reach('reload', '#reload');
    await reach('print', '#print-document');
    await page.keyboard.press('Escape');
    expect(await focused(page)).toBe('#file-menu-toggle');

    // Find: typing a word enables the steps to the matches.
    await reach('find', '#find-toggle');
    await page.keyboard.press('Enter');
    expect(await focused(page)).toBe('#find-input');
    await page.keyboard.type('text');
    await page.waitForFunction(() => !(document.getElementById('find-next') as HTMLButtonElement).disabled);
    await reach('find-prev', '#find-prev');
    await reach('find-next', '#find-next');
    await page.keyboard.press('Escape');

    // Edit mode puts the focus in the editor, where Tab indents; Escape and
    // then Tab leave it for the saving controls.
    await reach('edit', '#edit-toggle');
    await page.keyboard.press('Enter');
    expect(await focused(page)).toBe('#editor');
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('#editor');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    expect(await focused(page)).not.toBe('#editor');
    await reach('save-as', '#save-as');
    await reach('save', '#save-file');

    // The settings: arrows choose the tab, Tab reaches its controls.
    await tabTo(page, '#settings-toggle');
    await page.keyboard.press('Enter');
    expect(await focused(page)).toBe('#settings-tab-appearance');
    await page.keyboard.press('ArrowDown');
    expect(await focused(page)).toBe('#settings-tab-reading');
    await reach('focus', '#focus-toggle');
    await page.keyboard.press('Escape');
    expect(await focused(page)).toBe('#settings-toggle');

    // Browser mode has the page's own commands; quitting belongs to the desktop program's menu.
    expect(Object.keys(reached).sort()).toEqual(commandsFor(false).map((command) => command.id).sort());

    // Every control that had the focus looked different while it had it.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.waitForTimeout(50);
    const unseen = await page.evaluate(() => {
      const log = (window as unknown as { __focusLog: Array<{ name: string; on: string; off?: string; element: Element }> }).__focusLog;
      return log
        // The editor shows its focus by its caret.
        .filter((entry) => entry.element.id !== 'editor')
        .filter((entry) => entry.off !== undefined && entry.on === entry.off)
        .map((entry) => `${entry.name}: ${entry.on}`);
    });
    expect([...new Set(unseen)]).toEqual([]);
  }, 120_000);

  it('opens a recent document and restores a draft from their panels', async () => {
    const draft = { id: 'AAAAAAAAAAAA', name: 'draft.md', originalPath: '/home/reader/draft.md', markdown: '', updatedAt: '2026-01-02T03:04:05Z', error: '' };
    const answers = {
      'Reader.Current': documentWith({ markdown: '# Notes\n' }),
      'Reader.Recent': [{ path: '/home/reader/plan.md', name: 'plan.md', openedAt: '2025-03-01T09:30:00+08:00', missing: false }],
      'Reader.OpenRecent': documentWith({ name: 'plan.md', path: '/home/reader/plan.md', markdown: '# Plan\n', revision: 9 }),
      'Reader.RecoveryDrafts': [draft],
      'Reader.RestoreRecovery': { ...draft, markdown: '# Restored\n' },
    };
    const { page } = await openPage(harness(), `${fakeRuntime}\nwindow.__fake.answers = ${JSON.stringify(answers)};`);
    await page.waitForSelector('#markdown h1');

    // The recent panel opens from its toolbar button; Tab leads on to its entries.
    await tabTo(page, '#quick-recent');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.recent-row');
    await tabTo(page, '.recent-file');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#markdown h1')?.textContent === 'Plan');
    expect(await page.isVisible('#recent-panel')).toBe(false);

    // The recovery panel opens from the file menu with the arrows and takes
    // the focus; Tab reaches the draft's restore button.
    await tabTo(page, '#file-menu-toggle', { back: true });
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await focused(page)).toBe('#recovery-toggle');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#recovery-panel:not([hidden]) .recovery-row');
    expect(await focused(page)).toBe('#recovery-close');
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('button 恢复');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#markdown h1')?.textContent === 'Restored');
    expect(await page.isVisible('#recovery-panel')).toBe(false);
  }, 60_000);
});
