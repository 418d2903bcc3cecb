// Background mode in the real program: on a first start it is on and kept
// in "preferences.json"; closing the window then only hides it and the
// process stays; a second launch with a file, handed over the session bus
// to the running program, shows the window again and opens the file. Both
// launches share a private session bus that this test starts.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run, startSessionBus } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-background-'));
const file = join(folder, 'second launch.md');
writeFileSync(file, '# Handed over\n\nOpened by a second launch.\n');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Runs the program once more with `args`, as the desktop would; it hands
// its arguments to the running program and ends.
function launchAgain(args, env) {
  return new Promise((done, failed) => {
    const child = spawn(binary, args, { cwd: folder, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      failed(new Error(`the second launch did not end\n${output}`));
    }, 20000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      done({ code, output });
    });
  });
}

let bus;
let program;
const visibility = () => program.evaluate('document.visibilityState');

await run([
  ['a first start turns background mode on and writes the preferences', async () => {
    bus = await startSessionBus();
    program = await Program.start(binary, [], { env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    assert.equal(await program.call('ovato.call("Reader.BackgroundMode")'), true);
    const preferences = join(program.home, 'config', 'Ombrel', 'preferences.json');
    assert.equal(readFileSync(preferences, 'utf8'), '{"background":true}');
    await program.waitFor(`document.visibilityState === 'visible'`, { what: 'the window shown' });
  }],
  ['closing the window hides it and the program stays', async () => {
    await program.call('ovato.window.close()');
    await program.waitFor(`document.visibilityState === 'hidden'`, { what: 'the window hidden' });
    await sleep(500);
    assert.equal(program.exited, null);
    assert.equal(await visibility(), 'hidden');
    assert.equal(await program.call('ovato.call("Reader.BackgroundMode")'), true);
  }],
  ['a second launch with a file shows the window and opens the file', async () => {
    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address, HOME: program.home,
      XDG_CONFIG_HOME: join(program.home, 'config'), XDG_RUNTIME_DIR: join(program.home, 'runtime') };
    delete env.WEBKIT_INSPECTOR_HTTP_SERVER;
    const second = await launchAgain(['second launch.md'], env);
    assert.equal(second.code, 0, second.output);
    await program.waitFor(`document.visibilityState === 'visible'`, { what: 'the window shown again' });
    await program.waitFor(`document.querySelector('#markdown')?.textContent.includes('Opened by a second launch')`,
      { what: 'the document in the page' });
    const current = await program.call('ovato.call("Reader.Current")');
    assert.equal(current.path, file);
    assert.equal(program.exited, null);
  }],
  ['switching background mode off writes it and a close then ends the program', async () => {
    await program.call('ovato.call("Reader.SetBackgroundMode", false)');
    const preferences = join(program.home, 'config', 'Ombrel', 'preferences.json');
    assert.equal(readFileSync(preferences, 'utf8'), '{"background":false}');
    // Closed after the answer, since the program ends before it could answer.
    await program.evaluate('setTimeout(() => ovato.window.close(), 300), 0');
    for (let i = 0; i < 100 && !program.exited; i++) await sleep(100);
    assert.deepEqual(program.exited, { code: 0, signal: null });
  }],
], async () => {
  await program?.stop();
  bus?.stop();
  rmSync(folder, { recursive: true, force: true });
});
