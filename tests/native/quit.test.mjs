// Quitting from the menu in the real window: Ctrl+Q reaches the menu's
// "退出 Ombrel" while the page's editor has the keyboard, the quit asks
// about the unsaved edits, "取消" keeps the program and the edits, and
// "放弃更改" ends the program, although background mode is on and closing
// the window would only hide it.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-quit-'));
writeFileSync(join(folder, 'notes.md'), '# Notes\n\nSome text.\n');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const QUESTION = '有尚未保存的更改';
let program;

// The discard question's window, once it shows.
async function question() {
  for (let i = 0; i < 200; i++) {
    try {
      const found = program.xdotool('search', '--onlyvisible', '--name', QUESTION).split('\n')[0];
      if (found) return found;
    } catch {
      // Not shown yet.
    }
    await sleep(50);
  }
  throw new Error(`the question "${QUESTION}" did not show\n${program.output}`);
}

// Answers the question with keys, as the user would.
async function answer(...keys) {
  const dialog = await question();
  program.xdotool('windowfocus', '--sync', dialog);
  program.xdotool('key', '--clearmodifiers', ...keys);
  for (let i = 0; i < 100; i++) {
    try {
      program.xdotool('search', '--onlyvisible', '--name', QUESTION);
    } catch {
      return;  // gone
    }
    await sleep(50);
  }
  throw new Error('the question stayed');
}

await run([
  ['unsaved edits in the focused editor', async () => {
    program = await Program.start(binary, ['notes.md'], { cwd: folder });
    assert.equal(await program.call('ovato.call("Reader.BackgroundMode")'), true);
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === 'Notes'`, { what: 'the document' });
    await program.click('#edit-toggle');
    await program.waitFor(`document.activeElement?.id === 'editor'`, { what: 'the focused editor' });
    await program.press('x', 'y');
    await program.waitFor(`document.getElementById('editor').value.includes('xy')`,
      { what: 'the typed text' });
    // The page reports its edits to the back end before the quit asks.
    await sleep(500);
  }],
  ['Ctrl+Q asks about the edits and "取消" keeps the program and the text', async () => {
    await program.press('ctrl+q');
    await answer('Escape');
    await sleep(500);
    assert.equal(program.exited, null);
    assert.match(await program.evaluate(`document.getElementById('editor').value`), /xy/);
    assert.equal(await program.evaluate('document.visibilityState'), 'visible');
  }],
  ['Ctrl+Q again and "放弃更改" ends the program', async () => {
    await program.press('ctrl+q');
    await answer('Tab', 'Return');
    for (let i = 0; i < 100 && !program.exited; i++) await sleep(100);
    assert.deepEqual(program.exited, { code: 0, signal: null });
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
