// Updates in the real program, as a development run of a build without an
// update feed: the status the settings panel shows, and the update window
// that a check opens, answered and closed by its keys.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const manifest = JSON.parse(readFileSync(new URL('../../src/updates/manifest.json', import.meta.url), 'utf8'));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let program;

// The program's visible windows titled "软件更新", compared by name here:
// xdotool's own name pattern does not take these characters reliably.
function updateWindows() {
  let ids = [];
  try {
    ids = program.xdotool('search', '--onlyvisible', '--pid', program.child.pid).split('\n').filter(Boolean);
  } catch {
    return [];
  }
  return ids.filter((id) => {
    try {
      return program.xdotool('getwindowname', id) === '软件更新';
    } catch {
      return false;  // gone meanwhile
    }
  });
}

async function updateWindow(present = true, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const windows = updateWindows();
    if (present ? windows.length === 1 : windows.length === 0) return windows[0];
    if (Date.now() > deadline) throw new Error(`the update window is ${present ? 'not' : 'still'} shown\n${program.output}`);
    await sleep(100);
  }
}

async function pressIn(window, key) {
  // The page renders its first view once loaded; keys before that are lost.
  await sleep(500);
  program.xdotool('windowfocus', '--sync', window);
  program.xdotool('key', '--clearmodifiers', key);
}

await run([
  ['the status of a build without an update feed', async () => {
    program = await Program.start(binary);
    await program.waitFor(`document.getElementById('update-help')?.textContent === '此构建尚未配置更新服务。'`,
      { what: 'the help line' });
    const status = await program.call('ovato.call("Reader.UpdateStatus")');
    assert.deepEqual(status, { version: manifest.version, configured: false, enabled: false, automaticChecks: true, lastCheck: '' });
    assert.equal(await program.evaluate(`document.getElementById('app-version').textContent`), manifest.version);
    assert.equal(await program.evaluate(`document.getElementById('automatic-updates').disabled`), true);
  }],
  ['a check opens the update window, which Escape answers and closes', async () => {
    assert.equal(await program.call('ovato.call("Reader.CheckForUpdates")'), null);
    const window = await updateWindow();
    const geometry = program.xdotool('getwindowgeometry', '--shell', window);
    const width = Number(/WIDTH=(\d+)/.exec(geometry)[1]);
    assert.ok(width >= 480 && width <= 1000, `width ${width}`);
    await pressIn(window, 'Escape');
    await updateWindow(false);
  }],
  ['checking twice quickly opens one window, which Enter answers', async () => {
    await program.call('Promise.all([ovato.call("Reader.CheckForUpdates"), ovato.call("Reader.CheckForUpdates")])');
    const window = await updateWindow();
    await sleep(300);
    assert.equal(updateWindows().length, 1);
    await pressIn(window, 'Return');
    await updateWindow(false);
    // The reader's window is still there and answers.
    assert.equal(await program.evaluate('1 + 1'), 2);
  }],
], async () => program?.stop());
