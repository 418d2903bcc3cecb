// The application menu in the real window: its accelerators reach the menu
// while the page's editor has the keyboard, each press arrives once as
// "menu-command" and never as a key of the page, the editing items act on
// the focused text of the page, and the zoom items answer every key that
// people use for them.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-menu-'));
writeFileSync(join(folder, 'notes.md'), '# Notes\n\nSome text.\n');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let program;

await run([
  ['the page has the keyboard in its editor', async () => {
    program = await Program.start(binary, ['notes.md'], { cwd: folder });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === 'Notes'`, { what: 'the document' });
    // Edit mode, as the user opens it: the editor holds the text once shown.
    await program.click('#edit-toggle');
    await program.waitFor(`document.getElementById('editor').value.startsWith('# Notes')`, { what: 'the editor' });
    await program.evaluate(`(() => {
      window.__commands = [];
      ovato.on('menu-command', (id) => window.__commands.push(id));
      window.__keys = [];
      document.addEventListener('keydown', (event) => window.__keys.push(
        (event.ctrlKey ? 'Ctrl+' : '') + (event.shiftKey ? 'Shift+' : '') + event.key), true);
      const editor = document.getElementById('editor');
      editor.focus();
      editor.setSelectionRange(0, 0);
      return 0;
    })()`);
    await program.press('x', 'y');
    await program.waitFor(`document.getElementById('editor').value.startsWith('xy# Notes')`, { what: 'typed text' });
  }],
  ['Ctrl+Shift+O reaches the page once, as a menu command', async () => {
    await program.evaluate('window.__keys = [], 0');
    await program.press('ctrl+shift+o');
    await program.waitFor(`window.__commands.length > 0`, { what: 'the menu command' });
    await sleep(400);
    assert.deepEqual(await program.evaluate('window.__commands'), ['outline']);
    const keys = await program.evaluate('window.__keys');
    assert.ok(!keys.some((key) => /^Ctrl\+Shift\+o$/i.test(key)), `the page saw the shortcut: ${keys}`);
    assert.equal(await program.evaluate(`document.activeElement.id`), 'editor');
  }],
  ['Select All of the edit menu selects the editor text', async () => {
    await program.evaluate('window.__keys = [], 0');
    await program.press('ctrl+a');
    await program.waitFor(`(() => {
      const editor = document.getElementById('editor');
      return editor.selectionStart === 0 && editor.selectionEnd === editor.value.length;
    })()`, { what: 'the whole text selected' });
    assert.deepEqual(await program.evaluate('window.__commands'), ['outline']);
    // The menu took the key: the page's own Select All never ran.
    assert.ok(!(await program.evaluate('window.__keys')).includes('Ctrl+a'));
  }],
  ['the zoom keys people use enlarge, reduce and reset the page', async () => {
    const text = await program.evaluate(`document.getElementById('editor').value`);
    const base = await program.evaluate('innerWidth');
    // The page's width in its own pixels shrinks as the zoom grows.
    for (const [keys, zoom] of [
      ['ctrl+equal', 1.1], ['ctrl+KP_Add', 1.25], ['ctrl+shift+equal', 1.5], ['ctrl+plus', 1.75],
      ['ctrl+minus', 1.5], ['ctrl+KP_Subtract', 1.25], ['ctrl+0', 1],
    ]) {
      await program.press(keys);
      await program.waitFor(`Math.abs(innerWidth * ${zoom} - ${base}) <= 2`, { what: `zoom ${zoom} after ${keys}` });
    }
    // The keys went to the menu, not into the editor.
    assert.equal(await program.evaluate(`document.getElementById('editor').value`), text);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
