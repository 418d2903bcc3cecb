import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fixture, openPage, pickFile, toastText, useHarness } from './harness';

const harness = useHarness();

/** Picks a file made in the page: a pattern repeated to the given size. */
async function pickMadeFile(page: Page, name: string, pattern: string, size: number): Promise<void> {
  await page.evaluate(
    ({ name, pattern, size }) => {
      const text = pattern.repeat(Math.ceil(size / pattern.length)).slice(0, size);
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], name, { type: 'text/markdown' }));
      const input = document.getElementById('file-input') as HTMLInputElement;
      input.files = transfer.files;
      input.dispatchEvent(new Event('change'));
    },
    { name, pattern, size },
  );
}

/** Drags files over the page and drops them, as a file manager would. */
async function drop(page: Page, files: Array<{ name: string; text: string }>): Promise<void> {
  await page.evaluate(async (list) => {
    const transfer = new DataTransfer();
    for (const file of list) transfer.items.add(new File([file.text], file.name));
    const target = document.getElementById('reader')!;
    target.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    (window as unknown as { __overlayShown: boolean }).__overlayShown = !document.getElementById('drop-overlay')!.hidden;
    target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files);
}

describe('opening files in browser mode', () => {
  it.each([
    ['a text file', 'notes.txt', Buffer.from('# hi'), '请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）。'],
    ['a binary file', 'image.md', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0x01]), '这个文件似乎不是文本格式的 Markdown。'],
  ])('refuses %s', async (_name, fileName, content, message) => {
    const { page } = await openPage(harness());
    await pickFile(page, fileName, content);
    expect(await toastText(page)).toBe(message);
    expect(await page.isVisible('#empty-state')).toBe(true);
  });

  it('refuses a file over 8 MiB and reads one of exactly 8 MiB', async () => {
    const { page } = await openPage(harness());
    await pickMadeFile(page, 'big.md', 'a', 8_388_609);
    expect(await toastText(page)).toBe('文件超过 8 MB，请打开更小的 Markdown 文件。');
    await pickMadeFile(page, 'exact.md', 'ab', 8_388_608);
    // Rendering 8 MiB takes seconds, and far longer on a busy machine.
    await page.waitForSelector('#markdown p', { timeout: 90_000 });
    expect(await page.textContent('#word-count')).toBe('1 字');
  }, 120_000);

  it('takes the same file again after it was picked once', async () => {
    const { page } = await openPage(harness());
    await pickFile(page, 'plain.md', fixture('plain.md'));
    await page.waitForSelector('#markdown h1');
    expect(await page.inputValue('#file-input')).toBe('');
    // The same name again, changed on disk meanwhile: the page shows what it read.
    await pickFile(page, 'plain.md', fixture('plain.md') + '\nPicked again.\n');
    await page.waitForFunction(() => document.getElementById('markdown')!.textContent!.includes('Picked again.'));
  });

  it('shows the drop overlay and opens the Markdown file of a drop', async () => {
    const { page } = await openPage(harness());
    await drop(page, [
      { name: 'readme.txt', text: 'not this one' },
      { name: 'chapter.markdown', text: '# 第一章\n\n正文。' },
    ]);
    expect(await page.evaluate(() => (window as unknown as { __overlayShown: boolean }).__overlayShown)).toBe(true);
    await page.waitForSelector('#markdown h1');
    expect(await page.textContent('#markdown h1')).toBe('第一章');
    expect(await page.isHidden('#drop-overlay')).toBe(true);
    expect(await toastText(page)).toBe('已打开其中一份 Markdown；每次专注阅读一篇。');
  });

  it('refuses a drop without a Markdown file', async () => {
    const { page } = await openPage(harness());
    await drop(page, [{ name: 'photo.png', text: 'x' }]);
    expect(await toastText(page)).toBe('请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）。');
    expect(await page.isVisible('#empty-state')).toBe(true);
  });
});
