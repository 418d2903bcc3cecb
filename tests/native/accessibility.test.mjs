// What the desktop program shows a screen reader: on the accessibility bus
// of its own session, the application, its window, every menu and menu item
// and its dialogs carry names, and the page is exposed as a web document
// whose headings are read as headings.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Program, run, startSessionBus } from './harness.mjs';

const binary = resolve(process.argv[2]);
const here = dirname(fileURLToPath(import.meta.url));
const folder = mkdtempSync(join(tmpdir(), 'ombrel-accessibility-'));
writeFileSync(join(folder, 'notes.md'), '# 无障碍标题\n\n一段正文。\n\n## 第二节\n\n结尾。\n');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let bus;
let program;
// The system's Python: its bindings to the accessibility library are a
// Debian package, not a module of whatever Python comes first on the path.
function tree(waitSeconds = 20) {
  const output = execFileSync('/usr/bin/python3', [join(here, 'accessibility_tree.py'), 'ombrel', String(waitSeconds)], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address, DISPLAY: program.display.name },
    encoding: 'utf8',
    timeout: 60000,
  });
  return JSON.parse(output);
}

const named = (node) => node.name.trim() !== '';

await run([
  ['the window, its menus and the page carry names on the accessibility bus', async () => {
    bus = await startSessionBus();
    program = await Program.start(binary, [join(folder, 'notes.md')], { env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await program.waitFor(`document.querySelector('#markdown h2')`, { what: 'the rendered document' });
    let nodes = [];
    // The page's objects reach the bus a moment after it has rendered.
    for (let i = 0; i < 20 && !nodes.some((n) => n.role === 'heading' && n.name === '第二节'); i++) {
      try {
        nodes = tree();
      } catch (error) {
        // The bus can miss a reply while the program is busy; ask again.
        console.log(`looked again: ${String(error.message).split('\n').slice(-2).join(' ')}`);
        await sleep(500);
        continue;
      }
      if (nodes.length === 0) break;  // not on the bus at all: no use asking again
      await sleep(500);
    }
    assert.ok(nodes.length > 0, 'the program is on the accessibility bus');
    assert.equal(nodes[0].role, 'application');
    const frame = nodes.find((n) => n.role === 'frame');
    assert.equal(frame?.name, 'notes.md — 澄页');
    const menus = nodes.filter((n) => n.role === 'menu');
    assert.ok(menus.length >= 5, `menus: ${JSON.stringify(menus)}`);
    for (const menu of menus) assert.ok(named(menu), 'every menu has a name');
    const items = nodes.filter((n) => n.role === 'menu item');
    assert.ok(items.some((n) => n.name === '导出 PDF…'));
    assert.deepEqual(items.filter((n) => !named(n)), [], 'every menu item has a name');
    const page = nodes.find((n) => n.role === 'document web');
    assert.equal(page?.name, 'notes.md — 澄页');
    const headings = nodes.filter((n) => n.role === 'heading').map((n) => n.name);
    assert.ok(headings.includes('无障碍标题') && headings.includes('第二节'), `headings: ${headings}`);
  }],
  ['a dialog carries its name', async () => {
    await program.press('ctrl+o');
    let dialog;
    for (let i = 0; i < 30 && !dialog; i++) {
      await sleep(500);
      // While the dialog is being built the bus can miss a reply; the next
      // look finds it.
      try {
        dialog = tree(1).find((n) => n.role === 'file chooser' || n.role === 'dialog');
      } catch (error) {
        console.log(`looked again: ${String(error.message).split('\n').slice(-2).join(' ')}`);
      }
    }
    assert.ok(dialog, 'the open dialog is on the accessibility bus');
    assert.equal(dialog.name, '打开 Markdown');
    program.xdotool('key', 'Escape');
  }],
], async () => {
  await program?.stop();
  bus?.stop();
  rmSync(folder, { recursive: true, force: true });
});
