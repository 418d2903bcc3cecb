// Editing in the real window: keys typed into the page's editor, the menu's
// save accelerator writing the file in its own format (byte-order mark and
// CRLF line endings), a recovery draft of the unsaved text on disk once
// typing pauses, and a change on disk while the editor is dirty held beside
// the edits, with the save refused by the back end.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-editor-'));
const file = join(folder, 'notes.md');
const bom = Buffer.from([0xef, 0xbb, 0xbf]);
const onDisk = (text) => Buffer.concat([bom, Buffer.from(text.replaceAll('\n', '\r\n'))]);
writeFileSync(file, onDisk('# 笔记\n\n第一行。\n'));
const STALE = '文件已在外部更新。请加载磁盘版本，或将当前修改另存为新文件。';

let program;
const editorText = () => program.evaluate(`document.getElementById('editor').value`);
const toast = (text) => program.waitFor(`(() => {
  const toast = document.getElementById('toast');
  return !toast.hidden && toast.textContent === ${JSON.stringify(text)};
})()`, { what: `the toast "${text}"` });

/** Drafts in the per-user data folder: name → parsed record. */
function drafts() {
  const folder = join(program.home, 'config', 'Ombrel', 'recovery');
  if (!existsSync(folder)) return [];
  return readdirSync(folder).filter((name) => name.endsWith('.json')).map((name) => ({
    name,
    mtime: statSync(join(folder, name)).mtimeMs,
    record: JSON.parse(readFileSync(join(folder, name), 'utf8')),
  }));
}

async function typeAtEnd(...keys) {
  await program.evaluate(`(() => {
    const editor = document.getElementById('editor');
    editor.focus();
    editor.setSelectionRange(editor.value.length, editor.value.length);
    return 0;
  })()`);
  await program.press(...keys);
}

await run([
  ['edit mode opens the editor on the document text', async () => {
    program = await Program.start(binary, ['notes.md'], { cwd: folder });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '笔记'`, { what: 'the document' });
    await program.click('#edit-toggle');
    await program.waitFor(`!document.getElementById('editor-pane').hidden && document.activeElement?.id === 'editor'`,
      { what: 'the focused editor' });
    assert.equal(await editorText(), '# 笔记\n\n第一行。\n');
    await program.evaluate(`document.getElementById('editor').addEventListener('input',
      () => (window.__lastInput = Date.now())), 0`);
  }],
  ['typing leaves a recovery draft on disk once typing pauses', async () => {
    await typeAtEnd('Return', 'x', 'y', 'z');
    await program.waitFor(`document.getElementById('editor').value.endsWith('xyz')`, { what: 'the typed text' });
    const text = await editorText();
    assert.equal(text, '# 笔记\n\n第一行。\n\nxyz');
    await program.waitFor(`document.getElementById('markdown').textContent.includes('xyz')`, { what: 'the new render' });
    await program.waitFor(`document.getElementById('recovery-state').textContent === '恢复副本已更新'`,
      { what: 'the recovery state' });
    const [draft, ...others] = drafts();
    assert.deepEqual(others, []);
    assert.equal(draft.record.markdown, text);
    assert.equal(draft.record.name, 'notes.md');
    const lastInput = await program.evaluate('window.__lastInput');
    assert.ok(draft.mtime - lastInput >= 450, `draft written ${draft.mtime - lastInput} ms after the last key`);
  }],
  ['the save accelerator writes the text with the file\'s mark and line endings', async () => {
    await program.press('ctrl+s');
    await toast('已保存。');
    assert.deepEqual(readFileSync(file), onDisk('# 笔记\n\n第一行。\n\nxyz'));
    assert.equal(await editorText(), '# 笔记\n\n第一行。\n\nxyz');
    assert.equal(await program.evaluate(`document.getElementById('editor-dirty').textContent`), '已保存');
    assert.equal(await program.evaluate(`document.getElementById('document-title').textContent`), 'notes.md');
  }],
  ['a change on disk while the editor is dirty is held beside the edits', async () => {
    await typeAtEnd('a', 'b');
    await program.waitFor(`document.getElementById('editor-dirty').textContent === '未保存'`, { what: 'the dirty mark' });
    const edited = await editorText();
    writeFileSync(file, onDisk('# 别处的修改\n'));
    await program.waitFor(`!document.getElementById('conflict-bar').hidden`, { what: 'the conflict bar' });
    assert.equal(await editorText(), edited);
    assert.equal(await program.evaluate(`document.getElementById('status-text').textContent`), '外部文件已更新 · 修改已保留');
    assert.ok((await program.evaluate(`document.getElementById('markdown').textContent`)).includes('xyzab'));
  }],
  ['saving over the changed file is refused with the back end\'s message', async () => {
    const edited = await editorText();
    await program.press('ctrl+s');
    await toast(STALE);
    assert.deepEqual(readFileSync(file), onDisk('# 别处的修改\n'));
    assert.equal(await editorText(), edited);
    assert.equal(await program.evaluate(`document.getElementById('editor-dirty').textContent`), '未保存');
    assert.equal(await program.evaluate(`document.getElementById('conflict-bar').hidden`), false);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
