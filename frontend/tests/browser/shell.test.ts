import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, readerDocument, toastText, TOKEN, useHarness, fakeRuntime } from './harness';

const runtime = fakeRuntime;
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

/** Opens the page inside the stand-in shell; `answers` are set before the page starts. */
function openInShell(answers: Record<string, unknown>) {
  return openPage(harness(), `${runtime}\nwindow.__fake.answers = ${JSON.stringify(answers)};`);
}

/** The calls made, without those of the background switch, the update card and the drafts banner at start. */
async function calls(page: Page): Promise<unknown[][]> {
  const all = await page.evaluate(() => (window as unknown as { __fake: { calls: unknown[][] } }).__fake.calls);
  return all.filter(([name]) => name !== 'Reader.BackgroundMode' && name !== 'Reader.RecoveryDrafts' && name !== 'Reader.UpdateStatus');
}

async function emit(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(([name, value]) => (window as unknown as { __fake: { emit(e: unknown, p: unknown): void } }).__fake.emit(name, value), [event, payload] as const);
}

/** The start time of the latest render, to tell whether a delivery rendered. */
async function lastRender(page: Page): Promise<number> {
  return page.evaluate(() => performance.getEntriesByName('ombrel-markdown', 'measure')[0]?.startTime ?? -1);
}

describe('the page inside the desktop program', () => {
  it('shows the current document with its local images and subscribes first', async () => {
    const answers = { 'Reader.Current': documentWith({ markdown: '# Notes\n\n![figure](img/dot%20one.png) ![outside](../../x.png)\n' }) };
    const { page, problems, requests } = await openPage(harness(), `${runtime}\nwindow.__fake.answers = ${JSON.stringify(answers)};`, async (context) => {
      await context.route(`http://localasset.localhost/${TOKEN}/**`, (route) => route.fulfill({ body: PIXEL, contentType: 'image/png' }));
    });
    await page.waitForSelector('#markdown h1');
    expect(await page.evaluate(() => [...document.body.classList])).toEqual(['native']);
    expect(await page.textContent('#document-title')).toBe('notes.md');
    expect(await page.getAttribute('#document-title', 'title')).toBe('/home/reader/notes/notes.md');
    expect(await page.textContent('#status-text')).toBe('已同步 · 正在监听文件');
    expect(await page.title()).toBe('notes.md — 澄页');
    expect(await page.isEnabled('#reload')).toBe(true);
    expect(await page.isEnabled('#resource-root')).toBe(true);
    expect(await page.getAttribute('#resource-root', 'title')).toBe('当前范围：/home/reader/notes（仅本次运行）');
    expect((await calls(page))[0]).toEqual(['Reader.Current']);

    await page.waitForFunction(() => {
      const image = document.querySelector<HTMLImageElement>('#markdown img');
      return image !== null && image.complete && image.naturalWidth === 1;
    });
    expect(await page.getAttribute('#markdown img', 'src')).toBe(`http://localasset.localhost/${TOKEN}/img/dot%20one.png`);
    expect(await page.textContent('#markdown .image-placeholder')).toContain('此图片路径超出文档目录或不受支持');
    expect(requests.filter((url) => url.endsWith('/x.png'))).toEqual([]);
    expect(problems).toEqual([]);
  });

  it('accepts published documents under the revision rules', async () => {
    const { page } = await openInShell({ 'Reader.Current': documentWith() });
    await page.waitForSelector('#markdown h1');
    const first = await lastRender(page);

    await emit(page, 'document-changed', documentWith());
    expect(await lastRender(page)).toBe(first);

    await emit(page, 'document-changed', documentWith({ revision: 5, markdown: '# Changed\n' }));
    expect(await page.textContent('#markdown h1')).toBe('Changed');

    await emit(page, 'document-changed', documentWith({ revision: 4, markdown: '# Older\n' }));
    expect(await page.textContent('#markdown h1')).toBe('Changed');

    await emit(page, 'document-changed', documentWith({ revision: 6, markdown: '# Gone\n', watching: false, error: '文件已被删除或移动。' }));
    expect(await toastText(page)).toBe('文件已被删除或移动。');
    expect(await page.textContent('#status-text')).toBe('文件已被删除或移动。');
    expect(await page.getAttribute('#status-dot', 'class')).toContain('warning');
  });

  it('shows notices and a failed start', async () => {
    const { page } = await openInShell({ 'Reader.Current': { reject: 'boom' } });
    expect(await toastText(page)).toBe('读取当前文档失败，请重新打开文件。');
    expect(await page.isVisible('#empty-state')).toBe(true);
    await emit(page, 'notice', '无法打开文件：权限不足');
    expect(await toastText(page)).toBe('无法打开文件：权限不足');
  });

  it('opens through the back end, one operation at a time', async () => {
    const { page } = await openInShell({ 'Reader.Open': documentWith({ revision: 9, markdown: '# Opened\n' }) });
    await page.evaluate(() => {
      document.getElementById('open')!.click();
      document.getElementById('empty-open')!.click();
    });
    await page.waitForSelector('#markdown h1');
    expect((await calls(page)).filter(([name]) => name === 'Reader.Open')).toHaveLength(1);
    expect(await page.textContent('#markdown h1')).toBe('Opened');
    expect(await page.getAttribute('#app', 'aria-busy')).toBeNull();
    expect(await page.isEnabled('#open')).toBe(true);
  });

  it('shows the back end refusal of an operation', async () => {
    const { page } = await openInShell({ 'Reader.Open': { reject: '请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）' } });
    await page.click('#empty-open');
    expect(await toastText(page)).toBe('请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）');
    expect(await page.isEnabled('#empty-open')).toBe(true);
  });

  it('reloads the file and keeps the place', async () => {
    const { page } = await openInShell({
      'Reader.Current': documentWith(),
      'Reader.Reload': documentWith({ revision: 7, markdown: '# Reloaded\n', replaceDraft: true }),
    });
    await page.waitForSelector('#markdown h1');
    await page.evaluate(() => document.getElementById('reload')!.click());
    expect(await toastText(page)).toBe('已重新读取文件。');
    expect(await page.textContent('#markdown h1')).toBe('Reloaded');
    expect((await calls(page)).map(([name]) => name)).toContain('Reader.Reload');
  });

  it('opens the sample after the back end let go of its document', async () => {
    const { page } = await openInShell({ 'Reader.Reset': true, 'Reader.RecoveryKey': 'KEY' });
    await page.click('#sample');
    await page.waitForSelector('#markdown h1');
    // Clean recovery snapshots follow every accepted document; they are not part of opening.
    const opening = (await calls(page)).map(([name]) => name).filter((name) => name !== 'Reader.SyncRecovery');
    expect(opening).toEqual(['Reader.Current', 'Reader.Reset', 'Reader.RecoveryKey']);
    expect(await page.textContent('#document-subtitle')).toBe('内置示例');
  });

  it('keeps the current document when the back end kept the edits, and reports a failed sample', async () => {
    const kept = await openInShell({ 'Reader.Reset': false });
    await kept.page.click('#sample');
    await kept.page.waitForFunction(() => (window as unknown as { __fake: { calls: unknown[][] } }).__fake.calls.some(([name]) => name === 'Reader.Reset'));
    expect(await kept.page.isVisible('#empty-state')).toBe(true);

    const failed = await openInShell({ 'Reader.Reset': true, 'Reader.RecoveryKey': { reject: 'unknown method' } });
    await failed.page.click('#sample');
    expect(await toastText(failed.page)).toBe('无法打开示例，请重试。');
  });

  it('hands web links and relative documents to the back end', async () => {
    const { page } = await openInShell({
      'Reader.Current': documentWith({ markdown: '[web](https://example.com/a) [next](next.md#part-two)\n' }),
      'Reader.OpenRelative': documentWith({ path: '/home/reader/notes/next.md', name: 'next.md', revision: 8, markdown: '# Next\n\n## Part Two\n' }),
    });
    await page.waitForSelector('#markdown a');
    await page.click('#markdown a[href="https://example.com/a"]');
    await page.click('#markdown a[href="next.md#part-two"]');
    await page.waitForSelector('#md-next');
    expect((await calls(page)).slice(1).filter(([name]) => name !== 'Reader.SyncRecovery')).toEqual([
      ['Reader.OpenExternal', 'https://example.com/a'],
      ['Reader.OpenRelative', 'next.md#part-two'],
    ]);
    expect(page.url()).toBe(harness().server.url);
  });

  it('toggles maximising on a double click of the title', async () => {
    const { page } = await openInShell({});
    await page.dblclick('.identity');
    expect(await page.evaluate(() => (window as unknown as { __fake: { maximized: number } }).__fake.maximized)).toBe(1);
  });
});
