// Paths on the command line that cannot be opened, in the real program: the
// window shows and the page says why, as it would for the same file chosen
// in the open dialog, both for the first launch and for a second launch
// that hands its path to the running program over the session bus.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run, startSessionBus } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-command-line-'));
writeFileSync(join(folder, 'notes.txt'), 'plain text\n');
mkdirSync(join(folder, 'folder.md'));

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Runs the program once more with `args`; it hands them to the running
// program and ends.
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

// The toast keeps its last text when it hides, so a message that came
// before the test looked is still found.
const toastText = () => program.evaluate(`document.getElementById('toast').textContent`);

let bus;
let program;

await run([
  ['a missing file on the command line says so on the welcome screen', async () => {
    bus = await startSessionBus();
    program = await Program.start(binary, ['missing.md'], { cwd: folder, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await program.waitFor(`document.getElementById('toast').textContent.startsWith('无法找到文件：')`,
      { what: 'the message about the missing file' });
    assert.equal(await program.call('ovato.call("Reader.Current")'), null);
    assert.equal(await program.evaluate('document.visibilityState'), 'visible');
  }],
  ['a second launch with files that cannot be opened says why for each', async () => {
    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address, HOME: program.home,
      XDG_CONFIG_HOME: join(program.home, 'config'), XDG_RUNTIME_DIR: join(program.home, 'runtime') };
    delete env.WEBKIT_INSPECTOR_HTTP_SERVER;
    await program.evaluate(`(() => {
      window.__notices = [];
      ovato.on('notice', (text) => window.__notices.push(text));
      return 0;
    })()`);
    for (const [argument, message] of [
      ['notes.txt', '请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）'],
      ['folder.md', '请选择普通 Markdown 文件'],
    ]) {
      const second = await launchAgain([argument], env);
      assert.equal(second.code, 0, second.output);
      await program.waitFor(`window.__notices.includes(${JSON.stringify(message)})`, { what: `the message for ${argument}` });
      assert.equal(await toastText(), message);
    }
    assert.equal(await program.call('ovato.call("Reader.Current")'), null);
    assert.equal(program.exited, null);
  }],
], async () => {
  await program?.stop();
  bus?.stop();
  rmSync(folder, { recursive: true, force: true });
});
