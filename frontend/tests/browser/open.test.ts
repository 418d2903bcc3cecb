// Opening in browser mode (the picker, its shortcut, the drop overlay) and
// menu commands arriving from the shell.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, useHarness, fakeRuntime } from './harness';

const runtime = fakeRuntime;

const harness = useHarness();

/** Counts the pickers the page starts: the clicks its file input receives. */
const COUNT_PICKERS = `window.__pickers = 0;
  document.addEventListener('click', (event) => {
    if (event.target instanceof HTMLElement && event.target.id === 'file-input') window.__pickers += 1;
  }, true);`;

function pickers(page: Page): Promise<number> {
  return page.evaluate(() => (window as unknown as { __pickers: number }).__pickers);
}

describe('opening in browser mode', () => {
  it('starts one picker for a double click on "open", and opens the picked file', async () => {
    const { page } = await openPage(harness(), COUNT_PICKERS);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.dblclick('#open')]);
    // Clicked again while the picker shows: nothing more starts.
    await page.click('#empty-open');
    expect(await pickers(page)).toBe(1);

    await chooser.setFiles({ name: 'picked.md', mimeType: 'text/markdown', buffer: Buffer.from('# 选中的文件\n') });
    await page.waitForSelector('#markdown h1');
    expect(await page.textContent('#markdown h1')).toBe('选中的文件');
    expect(await page.textContent('#document-title')).toBe('picked.md');

    // The picker has ended, so the next click starts another.
    await page.evaluate(() => document.getElementById('open')!.click());
    expect(await pickers(page)).toBe(2);
  });

  it('starts the picker again after the last one was dismissed', async () => {
    const { page } = await openPage(harness(), COUNT_PICKERS);
    await page.evaluate(() => {
      document.getElementById('open')!.click();
      document.getElementById('file-input')!.dispatchEvent(new Event('cancel'));
      document.getElementById('open')!.click();
    });
    expect(await pickers(page)).toBe(2);
  });

  it('answers the command table\'s shortcuts itself, once for a held key', async () => {
    const { page } = await openPage(harness(), COUNT_PICKERS);
    await page.keyboard.press('Control+O');
    await expect.poll(() => pickers(page)).toBe(1);
    const repeated = await page.evaluate(() => {
      document.getElementById('file-input')!.dispatchEvent(new Event('cancel'));
      const event = new KeyboardEvent('keydown', { key: 'o', code: 'KeyO', ctrlKey: true, repeat: true, cancelable: true, bubbles: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(repeated).toBe(true);
    expect(await pickers(page)).toBe(1);
  });

  it('shows the drop overlay while files are dragged over it, however deep', async () => {
    const { page } = await openPage(harness());
    const shown = await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['x'], 'a.md'));
      const fire = (type: string, target: Element) =>
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      const overlay = document.getElementById('drop-overlay')!;
      const outer = document.getElementById('reader')!;
      const inner = document.getElementById('empty-open')!;
      const seen: boolean[] = [];
      fire('dragenter', outer);
      fire('dragenter', inner);
      fire('dragleave', outer);
      seen.push(!overlay.hidden);
      fire('dragleave', inner);
      seen.push(!overlay.hidden);
      return seen;
    });
    expect(shown).toEqual([true, false]);
  });
});

describe('menu commands in the shell', () => {
  it('go to their flows, and other ids do nothing', async () => {
    const { page } = await openPage(harness(), `${runtime}\nwindow.__fake.answers = ${JSON.stringify({ 'Reader.Reset': true, 'Reader.RecoveryKey': 'KEY' })};`);
    const emit = (id: string) =>
      page.evaluate((value) => (window as unknown as { __fake: { emit(e: string, p: unknown): void } }).__fake.emit('menu-command', value), id);
    // Start-up is done once the drafts banner has asked for its list.
    await page.waitForFunction(() => (window as unknown as { __fake: { calls: unknown[][] } }).__fake.calls.some(([name]) => name === 'Reader.RecoveryDrafts'));
    for (const id of ['no-such-command', 'export-pdf', '__proto__']) await emit(id);
    await emit('new');
    await expect.poll(() => page.textContent('#document-subtitle')).toBe('尚未保存到本机');
    await emit('open');
    await expect
      .poll(() =>
        page.evaluate(() =>
          (window as unknown as { __fake: { calls: unknown[][] } }).__fake.calls
            .map(([name]) => name)
            // The background switch, the update card and the drafts banner ask at start, and a
            // clean recovery snapshot follows the new document whenever its
            // 500 ms have passed: none of them is part of the commands.
            .filter((name) => !['Reader.BackgroundMode', 'Reader.UpdateStatus', 'Reader.RecoveryDrafts', 'Reader.SyncRecovery'].includes(name as string)),
        ),
      )
      .toEqual(['Reader.Current', 'Reader.Reset', 'Reader.RecoveryKey', 'Reader.Open']);
    expect(page.url()).toBe(harness().server.url);
  });
});
