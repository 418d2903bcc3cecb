import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { editorOffsetOf, openPage, pickFile, readerDocument, toastText, TOKEN, useHarness, fakeRuntime } from './harness';

const runtime = fakeRuntime;

const harness = useHarness();

function openInShell(answers: Record<string, unknown>) {
  return openPage(harness(), `${runtime}\nwindow.__fake.answers = ${JSON.stringify(answers)};`);
}

async function calls(page: Page, name: string): Promise<unknown[][]> {
  const all = await page.evaluate(() => (window as unknown as { __fake: { calls: unknown[][] } }).__fake.calls);
  return all.filter((call) => call[0] === name);
}

async function setAnswer(page: Page, name: string, value: unknown): Promise<void> {
  await page.evaluate(([key, answer]) => {
    (window as unknown as { __fake: { answers: Record<string, unknown> } }).__fake.answers[key as string] = answer;
  }, [name, value] as const);
}

/** Types at the end of the editor, as the keyboard would. */
async function typeAtEnd(page: Page, text: string): Promise<void> {
  await page.focus('#editor');
  await page.evaluate(() => {
    const editor = document.getElementById('editor') as HTMLTextAreaElement;
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  await page.keyboard.type(text);
}

describe('editing in browser mode', () => {
  it('edits, re-renders and saves notes.markdown as a download named notes.md', async () => {
    const { page, problems } = await openPage(harness());
    await pickFile(page, 'notes.markdown', '# Notes\n\nFirst.\n');
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    expect(await page.isVisible('#editor-pane')).toBe(true);
    expect(await page.isVisible('#editing-bar')).toBe(true);
    expect(await page.getAttribute('#edit-toggle', 'aria-pressed')).toBe('true');
    expect(await page.textContent('#edit-toggle')).toBe('完成编辑');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('editor');

    await typeAtEnd(page, '\n## Added');
    expect(await page.textContent('#editor-dirty')).toBe('未保存');
    expect(await page.textContent('#document-title')).toBe('● notes.markdown');
    await page.waitForSelector('#markdown h2');

    const download = page.waitForEvent('download');
    await page.click('#save-file');
    const file = await download;
    expect(file.suggestedFilename()).toBe('notes.md');
    expect(readFileSync(await file.path(), 'utf8')).toBe('# Notes\n\nFirst.\n\n## Added');
    expect(await toastText(page)).toBe('已下载 Markdown 副本；浏览器无法直接覆盖原文件。');
    expect(await page.textContent('#editor-dirty')).toBe('已保存');
    expect(await page.textContent('#document-title')).toBe('notes.markdown');
    expect(problems).toEqual([]);
  });

  it('inserts two spaces for Tab and waits for the end of typing to render', async () => {
    const { page } = await openPage(harness());
    await pickFile(page, 'a.md', 'text\n');
    await page.waitForSelector('#markdown p');
    await page.click('#edit-toggle');
    await page.evaluate(() => {
      const editor = document.getElementById('editor') as HTMLTextAreaElement;
      editor.setSelectionRange(0, 4);
      (window as unknown as { __renders: number }).__renders = 0;
      new MutationObserver(() => (window as unknown as { __renders: number }).__renders++).observe(
        document.getElementById('markdown')!,
        { childList: true },
      );
    });
    await page.keyboard.press('Tab');
    expect(await page.inputValue('#editor')).toBe('  \n');
    expect(await page.evaluate(() => (document.getElementById('editor') as HTMLTextAreaElement).selectionStart)).toBe(2);
    // Keys 50 ms apart, timed in the page: typing never pauses long enough to render.
    const rendersWhileTyping = await page.evaluate(
      () =>
        new Promise<number>((done) => {
          const editor = document.getElementById('editor') as HTMLTextAreaElement;
          const counter = window as unknown as { __renders: number };
          counter.__renders = 0;
          let typed = 0;
          const key = () => {
            editor.setRangeText('abc'[typed], editor.selectionStart, editor.selectionEnd, 'end');
            editor.dispatchEvent(new Event('input', { bubbles: true }));
            typed += 1;
            if (typed < 3) setTimeout(key, 50);
            else setTimeout(() => done(counter.__renders), 0);
          };
          key();
        }),
    );
    expect(rendersWhileTyping).toBe(0);
    await page.waitForFunction(() => document.querySelector('#markdown p')?.textContent?.trim() === 'abc');
  });

  it('links the scrolling of the two panes both ways without a loop', async () => {
    const { page } = await openPage(harness());
    const text = Array.from({ length: 120 }, (_, i) => `## Section ${i}\n\n${'word '.repeat(40 + (i % 7) * 30)}\n`).join('\n');
    await pickFile(page, 'long.md', text);
    await page.waitForSelector('#markdown h2');
    await page.click('#edit-toggle');
    await page.waitForTimeout(100);

    const ends = await page.evaluate(() => {
      const editor = document.getElementById('editor')!;
      const reader = document.getElementById('reader')!;
      return { editor: editor.scrollHeight - editor.clientHeight, reader: reader.scrollHeight - reader.clientHeight };
    });
    expect(ends.editor).toBeGreaterThan(500);

    // The preview at its end takes the editor to its end.
    await page.evaluate(() => {
      const reader = document.getElementById('reader')!;
      reader.scrollTop = reader.scrollHeight;
    });
    await page.waitForFunction((end) => Math.abs(document.getElementById('editor')!.scrollTop - end) <= 1, ends.editor);

    // An editor scroll moves the preview once, to the same place in the
    // document; the preview's echo does not move the editor back.
    const offset = await editorOffsetOf(page, '## Section 60');
    const moved = await page.evaluate(async (offset) => {
      const editor = document.getElementById('editor') as HTMLTextAreaElement;
      const reader = document.getElementById('reader')!;

      const seen = { editor: 0, reader: 0 };
      editor.addEventListener('scroll', () => seen.editor++);
      reader.addEventListener('scroll', () => seen.reader++);
      editor.scrollTop = offset;
      const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      for (let i = 0; i < 4; i++) await frames();
      const heading = [...document.querySelectorAll('#markdown h2')].find((h) => h.textContent === 'Section 60')!;
      return {
        ...seen,
        editorMoved: Math.abs(editor.scrollTop - offset) > 1,
        headingFromTop: heading.getBoundingClientRect().top - reader.getBoundingClientRect().top,
      };
    }, offset);
    expect(moved.editor).toBe(1);
    expect(moved.reader).toBe(1);
    expect(moved.editorMoved).toBe(false);
    expect(Math.abs(moved.headingFromTop)).toBeLessThan(60);

    // With the switch off the panes scroll alone.
    await page.evaluate(() => {
      localStorage.removeItem('ombrel-linked-scroll');
      const box = document.getElementById('linked-scroll') as HTMLInputElement;
      box.checked = false;
      box.dispatchEvent(new Event('change'));
    });
    expect(await page.evaluate(() => localStorage.getItem('ombrel-linked-scroll'))).toBe('false');
    const before = await page.evaluate(() => document.getElementById('reader')!.scrollTop);
    await page.evaluate(() => (document.getElementById('editor')!.scrollTop = 0));
    await page.waitForTimeout(100);
    expect(await page.evaluate(() => document.getElementById('reader')!.scrollTop)).toBe(before);
  });

  it('resizes the panes by keyboard and pointer and stores the sizes', async () => {
    const { page } = await openPage(harness());
    await pickFile(page, 'a.md', '# A\n');
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    const resizer = '#editor-resizer';
    await page.focus(resizer);
    await page.keyboard.press('ArrowLeft');
    expect(await page.getAttribute(resizer, 'aria-valuenow')).toBe('43');
    expect(await page.evaluate(() => localStorage.getItem('ombrel-editor-ratio'))).toBe('0.425');
    await page.keyboard.press('Home');
    expect(await page.evaluate(() => localStorage.getItem('ombrel-editor-ratio'))).toBe('0.45');

    const workspace = await page.evaluate(() => document.querySelector('.workspace')!.getBoundingClientRect().width);
    const box = (await page.locator(resizer).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    expect(await page.evaluate(() => document.documentElement.classList.contains('resizing'))).toBe(true);
    await page.mouse.move(box.x + box.width / 2 + workspace * 0.1, box.y + 200);
    await page.mouse.up();
    expect(await page.evaluate(() => document.documentElement.classList.contains('resizing'))).toBe(false);
    expect(await page.getAttribute(resizer, 'aria-valuenow')).toBe('55');
    const paneWidth = await page.evaluate(() => document.getElementById('editor-pane')!.getBoundingClientRect().width);
    expect(paneWidth / workspace).toBeCloseTo(0.55, 2);
    expect(await page.evaluate(() => localStorage.getItem('ombrel-editor-ratio'))).toBe('0.55');
    await page.dblclick(resizer);
    expect(await page.getAttribute(resizer, 'aria-valuenow')).toBe('45');
  });
});

describe('saving inside the desktop program', () => {
  it('saves with the base revision, keeps typing that follows, and snapshots the draft', async () => {
    const doc = readerDocument();
    const { page } = await openInShell({ 'Reader.Current': doc });
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    await typeAtEnd(page, 'More');
    // Each change announces the coming snapshot at once.
    const announced = await page.evaluate(() => {
      const editor = document.getElementById('editor') as HTMLTextAreaElement;
      editor.setRangeText('.', editor.value.length, editor.value.length, 'end');
      editor.dispatchEvent(new Event('input', { bubbles: true }));
      return document.getElementById('recovery-state')!.textContent;
    });
    expect(announced).toBe('正在准备恢复副本…');
    await page.waitForFunction(() => document.getElementById('recovery-state')!.textContent === '恢复副本已更新');
    const text = '# Notes\n\nFirst text.\nMore.';
    expect((await calls(page, 'Reader.SyncRecovery')).at(-1)).toEqual(['Reader.SyncRecovery', TOKEN, 'notes.md', text, true]);

    await setAnswer(page, 'Reader.Save', readerDocument({ markdown: text, revision: 4, recoveryKey: 'K2' }));
    await page.click('#save-file');
    expect(await toastText(page)).toBe('已保存。');
    expect((await calls(page, 'Reader.Save')).at(-1)).toEqual(['Reader.Save', text, 3, false]);
    expect(await page.textContent('#editor-dirty')).toBe('已保存');
    expect((await calls(page, 'Reader.SetDirty')).at(-1)).toEqual(['Reader.SetDirty', false]);

    // The next save is based on the saved revision.
    await typeAtEnd(page, '!');
    await setAnswer(page, 'Reader.Save', { reject: '文件已在外部更新。请加载磁盘版本，或将当前修改另存为新文件。' });
    await page.click('#save-file');
    expect(await toastText(page)).toBe('文件已在外部更新。请加载磁盘版本，或将当前修改另存为新文件。');
    expect((await calls(page, 'Reader.Save')).at(-1)).toEqual(['Reader.Save', `${text}!`, 4, false]);
    expect(await page.inputValue('#editor')).toBe(`${text}!`);
    expect(await page.textContent('#editor-dirty')).toBe('未保存');
    expect(await page.evaluate(() => (document.getElementById('editor') as HTMLTextAreaElement).readOnly)).toBe(false);
  });

  it('always asks for a location for the sample, and says when the disk changed during the save', async () => {
    const { page } = await openInShell({ 'Reader.Current': null, 'Reader.Reset': true, 'Reader.RecoveryKey': TOKEN });
    await page.click('#sample');
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    await typeAtEnd(page, 'x');
    const text = await page.inputValue('#editor');
    await setAnswer(page, 'Reader.Save', readerDocument({ markdown: 'other text on disk\n', revision: 9 }));
    await page.click('#save-as');
    expect(await toastText(page)).toBe('文件在保存时又被外部修改，你的草稿已保留。');
    const save = (await calls(page, 'Reader.Save')).at(-1)!;
    expect(save[1]).toBe(text);
    expect(save[3]).toBe(true);
    expect(await page.isVisible('#conflict-bar')).toBe(true);
    expect(await page.inputValue('#editor')).toBe(text);
    expect(await page.textContent('#status-text')).toBe('外部文件已更新 · 修改已保留');
  });

  it('keeps a newer document that arrived while saving, with the edits beside it', async () => {
    const { page } = await openInShell({ 'Reader.Current': readerDocument() });
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    await typeAtEnd(page, 'x');
    // The file changes on disk (revision 6) while the edits are unsaved…
    await page.evaluate((doc) => (window as unknown as { __fake: { emit(e: string, p: unknown): void } }).__fake.emit('document-changed', doc),
      readerDocument({ markdown: '# Elsewhere\n', revision: 6 }));
    await page.waitForSelector('#conflict-bar:not([hidden])');
    // …and the save comes back with an older revision.
    await setAnswer(page, 'Reader.Save', readerDocument({ markdown: '# Notes\n\nFirst text.\nx', revision: 5 }));
    await page.click('#save-file');
    expect(await toastText(page)).toBe('文件已在外部再次更新，当前修改已保留。');
    expect(await page.inputValue('#editor')).toBe('# Notes\n\nFirst text.\nx');
    expect(await page.isVisible('#conflict-bar')).toBe(true);
    expect((await calls(page, 'Reader.SetDirty')).at(-1)).toEqual(['Reader.SetDirty', true]);
  });

  it('snapshots at once when the window loses the focus, and says when a snapshot failed', async () => {
    const { page } = await openInShell({ 'Reader.Current': readerDocument(), 'Reader.SyncRecovery': { reject: '磁盘已满' } });
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    // Taken in one turn of the page: a change, then the window losing the focus well before 500 ms.
    const sent = await page.evaluate(async () => {
      const editor = document.getElementById('editor') as HTMLTextAreaElement;
      const fake = (window as unknown as { __fake: { calls: unknown[][] } }).__fake;
      const before = fake.calls.length;
      editor.setRangeText('!', editor.value.length, editor.value.length, 'end');
      editor.dispatchEvent(new Event('input', { bubbles: true }));
      window.dispatchEvent(new Event('blur'));
      await new Promise((done) => setTimeout(done, 0));
      return fake.calls.slice(before).filter((call) => call[0] === 'Reader.SyncRecovery');
    });
    expect(sent).toEqual([['Reader.SyncRecovery', TOKEN, 'notes.md', '# Notes\n\nFirst text.\n!', true]]);
    await page.waitForFunction(() => document.getElementById('recovery-state')!.textContent === '恢复副本写入失败，请及时保存');
  });

  it('does nothing when the save dialog is cancelled', async () => {
    const { page } = await openInShell({ 'Reader.Current': readerDocument() });
    await page.waitForSelector('#markdown h1');
    await page.click('#edit-toggle');
    await typeAtEnd(page, 'x');
    await page.click('#save-as');
    await page.waitForFunction(() => !document.getElementById('app')!.hasAttribute('aria-busy'));
    expect((await calls(page, 'Reader.Save')).at(-1)).toEqual(['Reader.Save', '# Notes\n\nFirst text.\nx', 3, true]);
    expect(await page.isVisible('#toast')).toBe(false);
    expect(await page.textContent('#editor-dirty')).toBe('未保存');
  });
});
