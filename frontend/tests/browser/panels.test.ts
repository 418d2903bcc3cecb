import { describe, expect, it } from 'vitest';
import type { Page, Route } from 'playwright-core';
import { fakeRuntime, openPage, pickFile, readerDocument, toastSaying, toastText, TOKEN, useHarness } from './harness';

// A one-pixel PNG.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

const harness = useHarness();

// Documents of a folder of their own, whose images come through the asset scheme.
const documentWith = (fields: Record<string, unknown> = {}) =>
  readerDocument({
    path: '/home/reader/notes/notes.md',
    assetBase: `http://localasset.localhost/${TOKEN}/`,
    resourceRoot: '/home/reader/notes',
    ...fields,
  });

/**
 * Opens the page inside the stand-in shell. `answers` are plain values;
 * `script` may set answers that are functions of the call's arguments.
 */
function openInShell(answers: Record<string, unknown>, script = '', prepare?: Parameters<typeof openPage>[2]) {
  return openPage(harness(), `${fakeRuntime}\nwindow.__fake.answers = ${JSON.stringify(answers)};\n${script}`, prepare);
}

type Fake = { __fake: { calls: unknown[][]; answers: Record<string, unknown> } };

async function calls(page: Page, name?: string): Promise<unknown[][]> {
  const all = await page.evaluate(() => (window as unknown as Fake).__fake.calls);
  return name ? all.filter(([called]) => called === name) : all;
}

async function focusedId(page: Page): Promise<string> {
  return page.evaluate(() => document.activeElement?.id ?? '');
}

/** Accepts every confirmation and notes its text. */
function acceptDialogs(page: Page): string[] {
  const seen: string[] = [];
  page.on('dialog', (dialog) => {
    seen.push(dialog.message());
    void dialog.accept();
  });
  return seen;
}

describe('the file menu', () => {
  it('moves between its enabled buttons by keyboard and closes after an action', async () => {
    const { page } = await openInShell({ 'Reader.Current': documentWith(), 'Reader.Recent': [] });
    await page.waitForSelector('#markdown h1');
    await page.focus('#file-menu-toggle');
    await page.keyboard.press('Enter');
    expect(await page.isVisible('#file-menu')).toBe(true);
    expect(await focusedId(page)).toBe('new-file');
    const seen = [];
    for (let i = 0; i < 9; i++) {
      await page.keyboard.press('ArrowDown');
      seen.push(await focusedId(page));
    }
    expect(seen).toEqual(['recent-toggle', 'recovery-toggle', 'reload', 'export-pdf', 'print-document', 'resource-root', 'reset-resource-root', 'reveal-file', 'new-file']);
    await page.keyboard.press('ArrowUp');
    expect(await focusedId(page)).toBe('reveal-file');
    await page.keyboard.press('Home');
    expect(await focusedId(page)).toBe('new-file');
    await page.keyboard.press('End');
    expect(await focusedId(page)).toBe('reveal-file');
    expect(await page.textContent('#print-document kbd')).toBe('Ctrl P');

    // The recent entry opens its panel; the menu closes behind it.
    await page.focus('#recent-toggle');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#recent-items p');
    expect(await page.isVisible('#file-menu')).toBe(false);
    expect(await page.isVisible('#recent-panel')).toBe(true);
    expect(await page.getAttribute('#recent-toggle', 'aria-expanded')).toBe('true');
  });

  it('skips what browser mode cannot do', async () => {
    const { page } = await openPage(harness());
    await page.click('#file-menu-toggle');
    expect(await focusedId(page)).toBe('new-file');
    await page.keyboard.press('ArrowDown');
    expect(await focusedId(page)).toBe('recent-toggle');
    await page.keyboard.press('ArrowDown');
    expect(await focusedId(page)).toBe('new-file');
    await page.keyboard.press('Enter');
    expect(await page.isVisible('#file-menu')).toBe(false);
  });

  it('reveals the file and shows a refusal; sets and resets the resource root', async () => {
    const root = documentWith({ assetBase: `http://localasset.localhost/${TOKEN}/notes/`, resourceRoot: '/home/reader' });
    const { page } = await openInShell({
      'Reader.Current': documentWith({ markdown: '# Notes\n\n![up](../shared/dot.png)\n' }),
      'Reader.RevealFile': { reject: '请先保存或打开本地文档' },
      'Reader.ChooseResourceRoot': root,
      'Reader.ResetResourceRoot': documentWith(),
    }, '', async (context) => {
      await context.route(`http://localasset.localhost/${TOKEN}/**`, (route) => route.fulfill({ body: PIXEL, contentType: 'image/png' }));
    });
    await page.waitForSelector('#markdown .image-placeholder');
    await page.click('#file-menu-toggle');
    await page.click('#reveal-file');
    expect(await toastText(page)).toBe('请先保存或打开本地文档');
    expect(await page.isVisible('#file-menu')).toBe(false);

    await page.click('#file-menu-toggle');
    await page.click('#resource-root');
    expect(await toastText(page)).toBe('已设置文档根目录，仅在本次运行中有效。');
    expect(await page.getAttribute('#markdown img', 'src')).toBe(`http://localasset.localhost/${TOKEN}/shared/dot.png`);
    expect(await page.getAttribute('#resource-root', 'title')).toBe('当前范围：/home/reader（仅本次运行）');

    await page.click('#file-menu-toggle');
    await page.click('#reset-resource-root');
    expect(await toastText(page)).toBe('已恢复到当前文档目录。');
    expect(await page.locator('#markdown .image-placeholder').count()).toBe(1);
  });
});

const ENTRIES = [
  { path: '/home/reader/notes/plan.md', name: 'plan.md', openedAt: '2025-03-01T09:30:00+08:00', missing: false },
  { path: '/media/usb/gone.md', name: 'gone.md', openedAt: '2025-02-01T09:30:00+08:00', missing: true },
];

describe('the recent panel', () => {
  it('lists entries, removes one, clears all after asking, and opens a chosen one', async () => {
    const script = `{
      let entries = ${JSON.stringify(ENTRIES)};
      const answers = window.__fake.answers;
      answers['Reader.Recent'] = () => entries;
      answers['Reader.RemoveRecent'] = (path) => { entries = entries.filter((entry) => entry.path !== path); };
      answers['Reader.ClearRecent'] = () => { entries = []; };
    }`;
    const { page } = await openInShell({ 'Reader.Current': documentWith() }, script);
    await page.waitForSelector('#markdown h1');
    await page.click('#quick-recent');
    await page.waitForSelector('.recent-row');
    const rows = await page.$$eval('.recent-row', (all) =>
      all.map((row) => {
        const open = row.querySelector<HTMLButtonElement>('.recent-file')!;
        return [open.querySelector('strong')!.textContent, open.querySelector('span')!.textContent, open.title, open.disabled, row.querySelector('.recent-remove')!.getAttribute('aria-label')];
      }),
    );
    expect(rows).toEqual([
      ['plan.md', '/home/reader/notes/plan.md', '/home/reader/notes/plan.md', false, '移除记录 plan.md'],
      ['gone.md', '文件不可访问 · /media/usb/gone.md', '/media/usb/gone.md', true, '移除记录 gone.md'],
    ]);
    expect(await page.getAttribute('#quick-recent', 'aria-expanded')).toBe('true');
    expect(await page.isEnabled('#clear-recent')).toBe(true);

    // A missing file cannot be opened, but it can be removed.
    await page.click('.recent-row:nth-child(2) .recent-remove');
    await page.waitForFunction(() => document.querySelectorAll('.recent-row').length === 1);
    expect(await calls(page, 'Reader.RemoveRecent')).toEqual([['Reader.RemoveRecent', '/media/usb/gone.md']]);

    const questions = acceptDialogs(page);
    await page.click('#clear-recent');
    await page.waitForFunction(() => document.getElementById('recent-items')!.textContent === '还没有打开过文档。');
    expect(questions).toEqual(['清空最近文档记录？原文件和阅读进度会保留。']);
    expect(await page.isEnabled('#clear-recent')).toBe(false);
    expect(await page.getAttribute('#recent-items', 'aria-busy')).toBeNull();

    // Choosing an entry closes the panel and opens it through the back end.
    await page.evaluate((entries) => {
      const fake = (window as unknown as Fake).__fake;
      fake.answers['Reader.Recent'] = entries;
      fake.answers['Reader.OpenRecent'] = { name: 'plan.md', path: entries[0].path, markdown: '# Plan\n', updatedAt: '', revision: 9, assetBase: '', resourceRoot: '', watching: true, error: '', replaceDraft: true, recoveryKey: 'NEWKEYNEWKEYNEWKEY' };
    }, ENTRIES);
    await page.click('#close-recent');
    expect(await focusedId(page)).toBe('quick-recent');
    await page.click('#quick-recent');
    await page.click('.recent-row:nth-child(1) .recent-file');
    await page.waitForFunction(() => document.querySelector('#markdown h1')?.textContent === 'Plan');
    expect(await page.isVisible('#recent-panel')).toBe(false);
    expect(await calls(page, 'Reader.OpenRecent')).toEqual([['Reader.OpenRecent', '/home/reader/notes/plan.md']]);
  });

  it('says when the list cannot be read, or removing and clearing fail', async () => {
    const { page } = await openInShell({
      'Reader.Recent': ENTRIES,
      'Reader.RemoveRecent': { reject: 'disk full' },
      'Reader.ClearRecent': { reject: 'disk full' },
    });
    acceptDialogs(page);
    await page.click('#quick-recent');
    await page.waitForSelector('.recent-row');
    await page.click('.recent-row .recent-remove');
    expect(await toastText(page)).toBe('无法移除记录。');
    await page.click('#clear-recent');
    expect(await toastText(page)).toBe('无法清空记录。');

    await page.evaluate(() => {
      (window as unknown as Fake).__fake.answers['Reader.Recent'] = { reject: 'bad json' };
    });
    // Closed by a press elsewhere, opened again from the file menu.
    await page.mouse.click(600, 500);
    expect(await page.isVisible('#recent-panel')).toBe(false);
    await page.click('#file-menu-toggle');
    await page.click('#recent-toggle');
    await page.waitForFunction(() => document.getElementById('recent-items')!.textContent === '最近文档暂不可用，请使用打开文件。');
    await page.keyboard.press('Escape');
    expect(await page.isVisible('#recent-panel')).toBe(false);
    expect(await focusedId(page)).toBe('quick-recent');
  });

  it('closes by a second press on its button and when another panel opens', async () => {
    const { page } = await openInShell({ 'Reader.Current': documentWith(), 'Reader.Recent': ENTRIES });
    await page.waitForSelector('#markdown h1');
    const expanded = () => Promise.all(['#quick-recent', '#recent-toggle'].map((id) => page.getAttribute(id, 'aria-expanded')));
    await page.click('#quick-recent');
    await page.waitForSelector('.recent-row');
    expect(await expanded()).toEqual(['true', 'true']);
    await page.click('#quick-recent');
    expect(await page.isVisible('#recent-panel')).toBe(false);
    expect(await expanded()).toEqual(['false', 'false']);

    await page.click('#quick-recent');
    await page.waitForSelector('.recent-row');
    await page.click('#settings-toggle');
    await page.waitForSelector('#settings-panel:not([hidden])');
    expect(await page.isVisible('#recent-panel')).toBe(false);
    expect(await expanded()).toEqual(['false', 'false']);
  });

  it('explains in browser mode that the list needs the desktop program', async () => {
    const { page } = await openPage(harness());
    await page.click('#quick-recent');
    expect(await page.textContent('#recent-items')).toBe('最近文档在桌面版中可用。浏览器不能重新读取本机文件。');
    expect(await page.isEnabled('#clear-recent')).toBe(false);
  });
});

function draft(id: string, fields: Record<string, unknown> = {}) {
  return { id, name: `${id.toLowerCase()}.md`, originalPath: `/home/reader/${id.toLowerCase()}.md`, markdown: '', updatedAt: '2026-01-02T03:04:05Z', error: '', ...fields };
}

describe('recovery drafts', () => {
  it('counts in the banner every draft but the current document\'s', async () => {
    const { page } = await openInShell({
      'Reader.Current': documentWith(),
      'Reader.RecoveryDrafts': [draft('AAAAAAAAAAAA'), draft(TOKEN), draft('BBBBBBBBBBBB')],
    });
    await page.waitForSelector('#recovery-banner:not([hidden])');
    expect(await page.textContent('#recovery-count')).toBe('发现 2 份未保存的恢复副本');
    await page.click('#recovery-dismiss');
    expect(await page.isVisible('#recovery-banner')).toBe(false);
  });

  it('stays hidden with only the current draft, and says when drafts cannot be read', async () => {
    const only = await openInShell({ 'Reader.Current': documentWith(), 'Reader.RecoveryDrafts': [draft(TOKEN)] });
    await only.page.waitForFunction(() => (window as unknown as Fake).__fake.calls.some(([name]) => name === 'Reader.RecoveryDrafts'));
    await only.page.waitForTimeout(100);
    expect(await only.page.isVisible('#recovery-banner')).toBe(false);

    const failing = await openInShell({ 'Reader.RecoveryDrafts': { reject: 'permission denied' } });
    expect(await toastText(failing.page)).toBe('无法读取恢复副本，请在文件菜单中重试。');
    await failing.page.click('#file-menu-toggle');
    await failing.page.click('#recovery-toggle');
    await failing.page.waitForFunction(() => document.getElementById('recovery-items')!.textContent === '恢复副本暂不可用，请稍后重试。');
    expect(await failing.page.isVisible('#recovery-panel')).toBe(true);
  });

  it('restores a draft as an unsaved new document with its text byte for byte', async () => {
    const text = '# 计划\r\n\r\n还没有保存的 "一段" 话。\t\u00a0\n\n- [ ] 任务\n';
    const script = `{
      let drafts = [${JSON.stringify(draft('RESTOREME123', { name: '计划.md' }))}, ${JSON.stringify(draft('BROKENDRAFT1', { name: '无法读取的草稿', originalPath: '', updatedAt: '', error: '恢复副本损坏，原文件不受影响' }))}];
      const answers = window.__fake.answers;
      answers['Reader.RecoveryDrafts'] = () => drafts;
      answers['Reader.RestoreRecovery'] = (id) => ({ ...drafts.find((d) => d.id === id), markdown: ${JSON.stringify(text)} });
      answers['Reader.DeleteRecovery'] = (id) => { drafts = drafts.filter((d) => d.id !== id); };
    }`;
    const { page } = await openInShell({}, script);
    await page.waitForSelector('#recovery-banner:not([hidden])');
    expect(await page.textContent('#recovery-count')).toBe('发现 2 份未保存的恢复副本');
    await page.click('#recovery-open');
    await page.waitForSelector('.recovery-row');
    const rows = await page.$$eval('.recovery-row', (all) =>
      all.map((row) => [row.querySelector('strong')!.textContent, row.querySelector('span')!.textContent, row.querySelector<HTMLButtonElement>('.primary-button')!.disabled]),
    );
    expect(rows[0][0]).toBe('计划.md');
    expect(rows[0][1]).toMatch(/ · \/home\/reader\/restoreme123\.md$/);
    expect(rows[0][2]).toBe(false);
    expect(rows[1]).toEqual(['无法读取的草稿', '恢复副本损坏，原文件不受影响', true]);

    // The broken one can still be deleted, after a question.
    const questions = acceptDialogs(page);
    await page.click('.recovery-row:nth-child(2) .text-button');
    await page.waitForFunction(() => document.querySelectorAll('.recovery-row').length === 1);
    expect(questions).toEqual(['删除“无法读取的草稿”的恢复副本？此操作不删除原文件。']);
    expect(await page.textContent('#recovery-count')).toBe('发现 1 份未保存的恢复副本');

    await page.click('.recovery-row .primary-button');
    expect(await toastText(page)).toBe('已恢复为未保存文档，请选择保存位置。');
    // The editor control keeps line feeds only; the text the view holds, and
    // snapshots, is the draft's own (below).
    expect(await page.evaluate(() => (document.getElementById('editor') as HTMLTextAreaElement).value)).toBe(text.replace(/\r\n/g, '\n'));
    expect(await page.textContent('#document-title')).toBe('● 计划.md');
    expect(await page.textContent('#status-text')).toBe('未保存');
    expect(await page.getAttribute('#edit-toggle', 'aria-pressed')).toBe('true');
    expect(await page.textContent('#markdown h1')).toBe('计划');
    expect(await page.isVisible('#recovery-panel')).toBe(false);
    // The snapshot went out under the draft's key before the message, and
    // the draft now being edited is no longer offered.
    const syncs = await calls(page, 'Reader.SyncRecovery');
    expect(syncs[syncs.length - 1]).toEqual(['Reader.SyncRecovery', 'RESTOREME123', '计划.md', text, true]);
    expect(await page.isVisible('#recovery-banner')).toBe(false);
    const dirty = await calls(page, 'Reader.SetDirty');
    expect(dirty[dirty.length - 1]).toEqual(['Reader.SetDirty', true]);
  });
});

const PRINTED = [
  '---',
  'title: 标题',
  '---',
  '# Print me',
  '',
  'A lantern and another lantern.',
  '',
  '```js',
  'const lantern = 1;',
  '```',
  '',
  '<details><summary>Folded</summary>',
  '',
  'Hidden lantern text.',
  '',
  '</details>',
  '',
].join('\n');

describe('printing and export', () => {
  it('prints a copy without the view\'s markers, buttons, folds and highlights', async () => {
    const { page } = await openInShell({ 'Reader.Current': documentWith({ markdown: PRINTED }) });
    await page.waitForSelector('#markdown h1');
    await page.click('#find-toggle');
    await page.fill('#find-input', 'lantern');
    await page.waitForFunction(() => document.querySelectorAll('#markdown mark.search-hit').length >= 3);
    expect(await page.locator('#markdown details:not([open])').count()).toBeGreaterThan(0);

    await page.keyboard.press('Control+P');
    await page.waitForFunction(() => (window as unknown as Fake).__fake.calls.some(([name]) => name === 'Reader.PrintDocument'));
    expect(await toastText(page)).toBe('正在准备图表、公式和图片…');
    const copy = await page.evaluate(() => {
      const root = document.getElementById('print-root')!;
      return {
        parent: root.parentElement === document.body,
        leftovers: root.querySelectorAll('button, mark, .source-position, .code-language, .front-matter, .diagram-source, [id="markdown"]').length,
        closed: root.querySelectorAll('details:not([open])').length,
        details: root.querySelectorAll('details').length,
        text: root.textContent!.replace(/\s+/g, ' ').trim(),
        width: root.getBoundingClientRect().width,
        left: root.getBoundingClientRect().left,
      };
    });
    expect(copy).toMatchObject({ parent: true, leftovers: 0, closed: 0, details: 1, width: 720 });
    expect(copy.left).toBeLessThan(-10000);
    expect(copy.text).toBe('Print me A lantern and another lantern. const lantern = 1; FoldedHidden lantern text.');
    // The view itself keeps its highlights.
    expect(await page.locator('#markdown mark.search-hit').count()).toBeGreaterThanOrEqual(3);

    // The style sheet for paper shows the copy alone, at 11 pt.
    await page.emulateMedia({ media: 'print' });
    const printed = await page.evaluate(() => ({
      app: getComputedStyle(document.getElementById('app')!).display,
      root: getComputedStyle(document.getElementById('print-root')!).position,
      size: parseFloat(getComputedStyle(document.querySelector('#print-root .markdown p')!).fontSize),
      heading: getComputedStyle(document.querySelector('#print-root h1')!).breakAfter,
    }));
    expect(printed).toMatchObject({ app: 'none', root: 'static', heading: 'avoid' });
    // 11 pt in CSS pixels.
    expect(printed.size).toBeCloseTo((11 * 4) / 3, 2);
  });

  it('exports in the chosen orientation and says where, or that it was cancelled', async () => {
    const script = `{
      const paths = ['/home/reader/notes/notes.pdf', ''];
      window.__fake.answers['Reader.ExportPDF'] = () => paths.shift();
    }`;
    const { page } = await openInShell({ 'Reader.Current': documentWith() }, script);
    await page.waitForSelector('#markdown h1');
    await page.click('#file-menu-toggle');
    await page.click('#export-pdf');
    await page.waitForSelector('dialog.export-dialog[open]');
    expect(await page.textContent('dialog.export-dialog')).toContain('导出当前预览内容，不会修改 Markdown 文件。');
    expect(await page.isChecked('dialog.export-dialog input[value="portrait"]')).toBe(true);
    await page.check('dialog.export-dialog input[value="landscape"]');
    await page.click('dialog.export-dialog button[value="export"]');
    // The export says that it prepares the page before it says how it ended.
    expect(await toastSaying(page, 'PDF 已导出：/home/reader/notes/notes.pdf')).toBe('PDF 已导出：/home/reader/notes/notes.pdf');
    expect(await page.locator('dialog.export-dialog').count()).toBe(0);

    // Cancelled in the back end's save dialog.
    await page.click('#file-menu-toggle');
    await page.click('#export-pdf');
    await page.click('dialog.export-dialog button[value="export"]');
    expect(await toastSaying(page, '已取消导出。')).toBe('已取消导出。');

    // Escape in the export dialog asks the back end nothing.
    await page.click('#file-menu-toggle');
    await page.click('#export-pdf');
    await page.waitForSelector('dialog.export-dialog[open]');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('dialog.export-dialog'));
    expect(await calls(page, 'Reader.ExportPDF')).toEqual([
      ['Reader.ExportPDF', 'notes.md', true],
      ['Reader.ExportPDF', 'notes.md', false],
    ]);
    expect(await page.getAttribute('#app', 'aria-busy')).toBeNull();
  });

  it('opens the browser\'s print dialog for both in browser mode, after the export dialog', async () => {
    const { page } = await openPage(harness());
    await pickFile(page, 'notes.md', '# Browser copy\n\nSome text.\n');
    await page.waitForSelector('#markdown h1');
    await page.evaluate(() => {
      const record = window as unknown as { __printed: string[] };
      record.__printed = [];
      window.print = () => {
        record.__printed.push(document.querySelector('#print-root h1')?.textContent ?? '');
      };
    });
    const printed = () => page.evaluate(() => (window as unknown as { __printed: string[] }).__printed);
    const idle = () => page.waitForFunction(() => !document.getElementById('app')!.hasAttribute('aria-busy'));

    await page.click('#file-menu-toggle');
    await page.click('#print-document');
    await page.waitForFunction(() => (window as unknown as { __printed: string[] }).__printed.length === 1);
    await idle();
    expect(await printed()).toEqual(['Browser copy']);

    // Export asks for the orientation first; cancelling it prints nothing.
    await page.click('#file-menu-toggle');
    await page.click('#export-pdf');
    await page.click('dialog.export-dialog button[value="cancel"]');
    await idle();
    expect(await printed()).toHaveLength(1);
    await page.click('#file-menu-toggle');
    await page.click('#export-pdf');
    await page.click('dialog.export-dialog button[value="export"]');
    await page.waitForFunction(() => (window as unknown as { __printed: string[] }).__printed.length === 2);
    await idle();
    expect(await printed()).toEqual(['Browser copy', 'Browser copy']);
    expect(await page.locator('dialog.export-dialog').count()).toBe(0);
  });

  it('lays the copy out for paper: margins, type, code, tables, images, alerts and links', async () => {
    const markdown = [
      '# Paper',
      '',
      'A paragraph with [a link](https://example.com/paper).',
      '',
      '> [!NOTE]',
      '> An alert.',
      '',
      '```js',
      `const line = '${'long '.repeat(60)}';`,
      '```',
      '',
      '| Name | Value |',
      '| --- | --- |',
      `| ${'wide'.repeat(40)} | 1 |`,
      '',
      '![dot](dot.png)',
      '',
    ].join('\n');
    const { page } = await openInShell({ 'Reader.Current': documentWith({ markdown }) }, '', async (context) => {
      await context.route(`http://localasset.localhost/${TOKEN}/**`, (route) => route.fulfill({ body: PIXEL, contentType: 'image/png' }));
    });
    await page.waitForSelector('#markdown h1');
    await page.keyboard.press('Control+P');
    await page.waitForFunction(() => (window as unknown as Fake).__fake.calls.some(([name]) => name === 'Reader.PrintDocument'));
    await page.emulateMedia({ media: 'print' });
    const laidOut = await page.evaluate(() => {
      const root = document.getElementById('print-root')!;
      const style = (selector: string) => getComputedStyle(root.querySelector(selector)!);
      // Lengths in CSS pixels to a hundredth.
      const px = (length: string) => Math.round(parseFloat(length) * 100) / 100;
      const pageRules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]).filter((rule) => rule instanceof CSSPageRule);
      const article = style('.markdown');
      const paragraph = style('p');
      const pre = style('pre');
      const table = style('table');
      const cell = style('td');
      const link = style('a');
      return {
        pageMargins: pageRules.map((rule) => (rule as CSSPageRule).style.margin),
        article: [article.color, px(article.fontSize), px(article.lineHeight), article.maxWidth],
        paragraph: [paragraph.orphans, paragraph.widows],
        heading: style('h1').breakAfter,
        pre: [px(pre.fontSize), pre.backgroundColor, px(pre.paddingTop), pre.whiteSpace, pre.breakInside],
        preFits: root.querySelector('pre')!.scrollWidth <= root.querySelector('pre')!.clientWidth,
        table: [table.tableLayout, px(table.fontSize), root.querySelector('table')!.getBoundingClientRect().width === root.querySelector('.markdown')!.getBoundingClientRect().width],
        cell: [px(cell.paddingTop), cell.whiteSpace],
        header: style('thead').display,
        row: style('tbody tr').breakInside,
        image: px(style('img').maxHeight),
        alert: style('.markdown-alert').backgroundColor,
        link: [link.color, link.textDecorationLine],
      };
    });
    // Points and millimetres in CSS pixels, to a hundredth.
    const pt = (n: number) => Math.round(((n * 4) / 3) * 100) / 100;
    expect(laidOut).toEqual({
      pageMargins: ['14mm'],
      article: ['rgb(32, 40, 32)', pt(11), pt(11 * 1.65), 'none'],
      paragraph: ['3', '3'],
      heading: 'avoid',
      pre: [pt(8.5), 'rgb(245, 246, 243)', pt(10), 'pre-wrap', 'auto'],
      preFits: true,
      table: ['fixed', pt(8.5), true],
      cell: [pt(5), 'normal'],
      header: 'table-header-group',
      row: 'avoid',
      image: Math.round((230 / 25.4) * 96 * 100) / 100,
      alert: 'rgb(244, 246, 240)',
      link: ['rgb(52, 83, 58)', 'underline'],
    });
  });

  it('starts one export for two quick requests and shows a refusal', async () => {
    const { page } = await openInShell({ 'Reader.Current': documentWith(), 'Reader.ExportPDF': { reject: 'PDF 生成失败，未写入文件' } });
    await page.waitForSelector('#markdown h1');
    await page.evaluate(() => {
      const button = document.getElementById('export-pdf')!;
      button.click();
      button.click();
    });
    await page.waitForSelector('dialog.export-dialog[open]');
    expect(await page.locator('dialog.export-dialog').count()).toBe(1);
    await page.click('dialog.export-dialog button[value="export"]');
    expect(await toastText(page)).toBe('PDF 生成失败，未写入文件');
    expect(await calls(page, 'Reader.ExportPDF')).toHaveLength(1);
  });

  it('prints the text just typed, though its render was still waiting', async () => {
    const { page } = await openInShell({ 'Reader.Current': documentWith() });
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    await page.evaluate(() => {
      const editor = document.getElementById('editor') as HTMLTextAreaElement;
      editor.value = '# Typed just now\n';
      editor.dispatchEvent(new Event('input', { bubbles: true }));
      document.getElementById('print-document')!.click();
    });
    await page.waitForFunction(() => (window as unknown as Fake).__fake.calls.some(([name]) => name === 'Reader.PrintDocument'));
    expect(await page.textContent('#print-root h1')).toBe('Typed just now');
  });

  it('waits for diagrams and formulas still being drawn before it copies the article', async () => {
    const markdown = '# Drawn\n\n```mermaid\ngraph TD\n  A --> B\n```\n\n$$\nx^2 + y^2\n$$\n';
    // The diagram renderer and the typesetter arrive late, so that printing
    // surely starts while both are still at work.
    const late = async (route: Route) => {
      await new Promise((done) => setTimeout(done, 3000));
      await route.continue();
    };
    const { page } = await openInShell({ 'Reader.Current': documentWith({ markdown }) }, '', async (context) => {
      await context.route(/\/assets\/(?:mermaid\.core|katex)-[^/]*\.js$/, late);
    });
    await page.waitForSelector('#markdown h1');
    expect(await page.textContent('#markdown .diagram-view')).toBe('正在绘制图表…');
    await page.evaluate(() => document.getElementById('print-document')!.click());
    await page.waitForFunction(() => (window as unknown as Fake).__fake.calls.some(([name]) => name === 'Reader.PrintDocument'), null, { timeout: 50000 });
    const copy = await page.evaluate(() => {
      const root = document.getElementById('print-root')!;
      return {
        diagram: root.querySelector<HTMLImageElement>('.diagram-view img.mermaid-image')?.naturalWidth ?? 0,
        drawing: root.textContent!.includes('正在绘制图表'),
        formula: root.querySelector('.math-display .katex') !== null,
        source: root.querySelector('.diagram-source') !== null,
      };
    });
    expect(copy.diagram).toBeGreaterThan(0);
    expect(copy).toMatchObject({ drawing: false, formula: true, source: false });
  }, 60_000);

  it('asks before going on without images, replaces them, and waits for none longer than the limit', async () => {
    // 200 images, every other one missing, and one whose server never answers.
    const images = Array.from({ length: 200 }, (_, i) => `![pic ${i}](${i % 2 ? 'missing' : 'here'}/${i}.png)`);
    images.push('![slow one](slow/never.png)');
    const markdown = `# Album\n\n${images.join('\n\n')}\n`;
    const { page } = await openInShell({ 'Reader.Current': documentWith({ markdown }) }, '', async (context) => {
      await context.route(`http://localasset.localhost/${TOKEN}/here/**`, (route) => route.fulfill({ body: PIXEL, contentType: 'image/png' }));
      await context.route(`http://localasset.localhost/${TOKEN}/missing/**`, (route) => route.fulfill({ status: 404, body: '' }));
      await context.route(`http://localasset.localhost/${TOKEN}/slow/**`, () => undefined);
    });
    await page.waitForSelector('#markdown h1');
    const questions: string[] = [];
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void dialog.accept();
    });
    await page.evaluate(() => {
      const record = window as unknown as { __longest: number };
      record.__longest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) record.__longest = Math.max(record.__longest, entry.duration);
      }).observe({ type: 'longtask' });
    });
    const started = Date.now();
    await page.click('#file-menu-toggle');
    await page.click('#print-document');
    // The image that never arrives is given up after the limit: printing goes
    // on (within the wait below) instead of waiting for ever.
    await page.waitForFunction(() => (window as unknown as Fake).__fake.calls.some(([name]) => name === 'Reader.PrintDocument'), null, { timeout: 40000 });
    expect(Date.now() - started).toBeGreaterThanOrEqual(7900);
    expect(questions).toEqual(['部分图片未能加载，导出将保留缺图说明。是否继续？']);
    // The wait is the page's, not the window's: nothing held the page for long.
    expect(await page.evaluate(() => (window as unknown as { __longest: number }).__longest)).toBeLessThan(2000);
    const copy = await page.evaluate(() => {
      const root = document.getElementById('print-root')!;
      const lines = [...root.querySelectorAll('.print-missing-image')].map((line) => line.textContent);
      return {
        shown: [...root.querySelectorAll('img')].filter((image) => image.complete && image.naturalWidth > 0).length,
        lines: lines.length,
        placeholders: root.querySelectorAll('.image-placeholder').length,
        slow: lines.includes('图片未加载：slow one'),
        sample: lines.find((line) => line!.startsWith('图片未加载：pic')),
      };
    });
    expect(copy.shown).toBe(100);
    expect(copy.lines + copy.placeholders).toBe(101);
    expect(copy.slow).toBe(true);
    expect(copy.sample).toMatch(/^图片未加载：pic \d*[13579]$/);
  }, 60_000);
});

describe('background mode and local data', () => {
  it('shows the back end\'s mode, switches it, and puts it back after a refusal', async () => {
    const { page } = await openInShell({ 'Reader.BackgroundMode': true });
    await page.waitForFunction(() => !(document.getElementById('background-mode') as HTMLInputElement).disabled);
    expect(await page.isChecked('#background-mode')).toBe(true);
    await page.click('#settings-toggle');
    await page.click('#settings-tab-reading');
    await page.click('label[for="background-mode"]');
    expect(await toastText(page)).toBe('关闭窗口时将退出应用。');
    expect(await calls(page, 'Reader.SetBackgroundMode')).toEqual([['Reader.SetBackgroundMode', false]]);
    expect(await page.isChecked('#background-mode')).toBe(false);

    await page.evaluate(() => {
      (window as unknown as Fake).__fake.answers['Reader.SetBackgroundMode'] = { reject: '无法创建托盘图标' };
    });
    await page.click('label[for="background-mode"]');
    expect(await toastText(page)).toBe('无法创建托盘图标');
    expect(await page.isChecked('#background-mode')).toBe(false);
    expect(await page.isEnabled('#background-mode')).toBe(true);
  });

  it('keeps the switch disabled when the mode cannot be read, and clears the recent list from settings', async () => {
    const { page } = await openInShell({ 'Reader.BackgroundMode': { reject: 'no' } });
    await page.waitForFunction(() => document.getElementById('background-help')!.textContent === '后台运行设置暂不可用。');
    expect(await page.isEnabled('#background-mode')).toBe(false);

    const questions = acceptDialogs(page);
    await page.click('#settings-toggle');
    await page.click('#settings-tab-data');
    await page.click('#settings-clear-history');
    expect(await toastText(page)).toBe('最近文档记录已清空，原文件仍保留。');
    expect(questions).toEqual(['清空最近文档记录？原文件和阅读进度会保留。']);
    expect(await calls(page, 'Reader.ClearRecent')).toHaveLength(1);

    // The drafts entry opens the recovery panel in place of the settings.
    await page.click('#settings-recovery');
    await page.waitForSelector('#recovery-panel:not([hidden])');
    expect(await page.isVisible('#settings-panel')).toBe(false);
    await page.click('#recovery-close');
    expect(await focusedId(page)).toBe('settings-toggle');
  });

  it('answers the menu commands for recent documents, drafts, printing and export', async () => {
    const { page } = await openInShell({ 'Reader.Current': documentWith(), 'Reader.Recent': ENTRIES, 'Reader.RecoveryDrafts': [] });
    await page.waitForSelector('#markdown h1');
    const emit = (id: string) => page.evaluate((command) => (window as unknown as { __fake: { emit(e: string, p: string): void } }).__fake.emit('menu-command', command), id);
    await emit('recent');
    await page.waitForSelector('.recent-row');
    await emit('recovery');
    await page.waitForFunction(() => document.getElementById('recovery-items')!.textContent === '没有待恢复草稿。当前编辑内容会自动保留独立恢复副本。');
    expect(await page.isVisible('#recent-panel')).toBe(false);
    await emit('export-pdf');
    await page.waitForSelector('dialog.export-dialog[open]');
    await page.click('dialog.export-dialog button[value="cancel"]');
    await page.waitForFunction(() => !document.getElementById('app')!.hasAttribute('aria-busy'));
    await emit('print');
    await page.waitForFunction(() => (window as unknown as Fake).__fake.calls.some(([name]) => name === 'Reader.PrintDocument'));
    expect(await calls(page, 'Reader.ExportPDF')).toEqual([]);
  });
});
