// An update from end to end, in the real program: a copy of this build
// installed in a folder of its own, whose manifest names a feed on this
// machine and a key made for this build folder, checks through the help
// menu, is offered a newer version, installs it when the update window is
// answered by keys, and relaunches into the new program. A package changed
// after signing leaves the installation byte for byte as it was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = process.env.OMBREL_UPDATE_TEST_BINARY;
const key = process.env.OMBREL_UPDATE_TEST_KEY;
const port = Number(process.env.OMBREL_UPDATE_TEST_PORT);
const tool = process.env.OMBREL_RELEASE_TOOL;
if (!binary || !key || !port || !tool) throw new Error('run by CTest, which names the test program, key, port and release tool');
const manifest = JSON.parse(readFileSync(new URL('../../src/updates/manifest.json', import.meta.url), 'utf8'));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const folder = mkdtempSync(join(tmpdir(), 'ombrel-update-'));
const feedName = execFileSync('uname', ['-m'], { encoding: 'utf8' }).trim() === 'aarch64'
  ? 'update-linux-arm64.json' : 'update-linux-amd64.json';

// The release: a program that records that it was started, and a new file.
const next = join(folder, 'next');
mkdirSync(join(next, 'share'), { recursive: true });
writeFileSync(join(next, 'ombrel'), '#!/bin/sh\necho "started $*" > "$HOME/relaunched"\n', { mode: 0o755 });
writeFileSync(join(next, 'share', 'notes.txt'), 'new notes\n');
const served = join(folder, 'served');
mkdirSync(served);
execFileSync(tool, ['pack', next, join(served, 'full.tar.gz')]);
writeFileSync(join(folder, 'notes.md'), '- 更快的打开\n');
execFileSync(tool, ['feed', key, '9.0.0', `http://127.0.0.1:${port}/full.tar.gz`, join(served, 'full.tar.gz'),
  join(served, feedName), '--notes', join(folder, 'notes.md')]);

const server = createServer((request, response) => {
  const file = join(served, request.url.slice(1));
  if (request.url.includes('..') || !existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(readFileSync(file));
});
await new Promise((done) => server.listen(port, '127.0.0.1', done));

// An installation as a release archive leaves it: the program and its files
// in a folder the user owns.
function install(name) {
  const app = join(folder, name, 'ombrel');
  mkdirSync(join(app, 'share'), { recursive: true });
  copyFileSync(binary, join(app, 'ombrel'));
  writeFileSync(join(app, 'share', 'notes.txt'), 'old notes\n');
  return app;
}

// Everything below `root`: kind, mode and content.
function snapshot(root) {
  const out = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      const info = statSync(path);
      if (info.isDirectory()) {
        out[relative(root, path)] = 'dir';
        walk(path);
      } else {
        out[relative(root, path)] = `${info.mode.toString(8)} ${readFileSync(path).toString('base64')}`;
      }
    }
  };
  walk(root);
  return out;
}

let program;
let updates;

// Opens the check from the help menu and returns the update window's page
// once it offers the release.
async function offered() {
  // F10 opens the menu bar at its first menu; Left wraps to the help menu,
  // whose second item is "检查更新…".
  for (const key of ['F10', 'Left', 'Down', 'Down', 'Return']) {
    await program.press(key);
    await sleep(300);
  }
  updates = await program.page('about:blank', 20000);
  await updates.waitFor(`document.getElementById('title')?.textContent === 'Ombrel 有新版本可用！'`,
    { what: 'the offer', timeout: 30000 });
  return updates;
}

async function answerByKey(key) {
  const windows = program.xdotool('search', '--onlyvisible', '--pid', program.child.pid).split('\n').filter(Boolean);
  const window = windows.find((id) => program.xdotool('getwindowname', id) === '软件更新');
  assert.ok(window, 'the update window is shown');
  program.xdotool('windowfocus', '--sync', window);
  program.xdotool('key', '--clearmodifiers', key);
}

await run([
  ['a user check installs the signed release and relaunches into it', async () => {
    const app = install('opt');
    program = await Program.start(join(app, 'ombrel'));
    assert.deepEqual(await program.call('ovato.call("Reader.UpdateStatus")'),
      { version: manifest.version, configured: true, enabled: true, automaticChecks: true, lastCheck: '' });
    await offered();
    assert.match(await updates.evaluate(`document.getElementById('message').textContent`), /9\.0\.0/);
    assert.equal(await updates.evaluate(`document.getElementById('notes').innerHTML`), '<ul><li>更快的打开</li></ul>');
    await answerByKey('Return');
    await updates.waitFor(`document.getElementById('title')?.textContent === '可以重新启动了'`,
      { what: 'the installed release', timeout: 60000 });
    assert.deepEqual(snapshot(app), snapshot(next));
    assert.deepEqual(readdirSync(join(folder, 'opt')), ['ombrel'], 'nothing is left beside the installation');
    await answerByKey('Return');
    // The program quits and the new program starts in its place.
    const relaunched = join(program.home, 'relaunched');
    for (let i = 0; i < 150 && !existsSync(relaunched); i++) await sleep(100);
    assert.ok(existsSync(relaunched), `the new program was started\n${program.output}`);
    assert.ok(program.exited, 'the old program ended');
    await program.stop();
    program = null;
  }],
  ['a package changed after signing leaves the installation as it was', async () => {
    const package_ = readFileSync(join(served, 'full.tar.gz'));
    package_[package_.length >> 1] ^= 0x01;
    writeFileSync(join(served, 'full.tar.gz'), package_);
    const app = install('tampered');
    const before = snapshot(app);
    program = await Program.start(join(app, 'ombrel'));
    await offered();
    await answerByKey('Return');
    await updates.waitFor(`document.getElementById('title')?.textContent === '更新出错！'`,
      { what: 'the refusal', timeout: 60000 });
    assert.equal(await updates.evaluate(`document.getElementById('detail').textContent`),
      'ovato: installing the update: the update is not signed with the app\'s key');
    assert.deepEqual(snapshot(app), before);
    assert.deepEqual(readdirSync(join(folder, 'tampered')), ['ombrel'], 'the work folder is removed');
    await answerByKey('Return');
    assert.equal(await program.evaluate('1 + 1'), 2, 'the program goes on');
  }],
], async () => {
  updates?.socket?.close();
  await program?.stop();
  server.close();
  rmSync(folder, { recursive: true, force: true });
});
