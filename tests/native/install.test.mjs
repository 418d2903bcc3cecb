// The installed program on the desktop: `cmake --install` with DESTDIR puts
// the executable, the desktop entry, the software-centre description, the
// type-database package and the icon where the desktop looks for them; the
// files pass the desktop's own validators; the installation still works
// after its folder is moved; and in a desktop of the test's own (fresh XDG
// folders whose data folders are the installation's and the system's) the
// entry is the default for Markdown, the extensions the system does not
// know become Markdown, and launching the entry or opening a file opens
// the file in the program, whose window says which application it is.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run, startSessionBus } from './harness.mjs';

const binary = resolve(process.argv[2]);
const buildDir = resolve(process.env.OMBREL_BUILD_DIR);
const id = 'local.ombrel.markdown';
const folder = mkdtempSync(join(tmpdir(), 'ombrel-install-'));
const stage = join(folder, 'stage');
const prefix = join(folder, 'moved', 'ombrel');  // the installation, after its folder moved
const documents = join(folder, 'documents');
mkdirSync(documents);
writeFileSync(join(documents, 'launched.md'), '# Launched\n\nOpened through the desktop entry.\n');
writeFileSync(join(documents, 'associated.mdown'), '# Associated\n\nOpened as the default for its type.\n');

// A session bus of the test's own, as a desktop session has: over it the
// program registers its application identifier, which the window carries.
const bus = await startSessionBus();
const busAddress = bus.address;

// A desktop of the test's own: nothing configured, the installation's data
// folder first and the system's after it.
const xdg = {
  DBUS_SESSION_BUS_ADDRESS: busAddress,
  XDG_DATA_DIRS: `${join(prefix, 'share')}:/usr/share`,
  XDG_CONFIG_DIRS: join(folder, 'etc-xdg'),
  XDG_CONFIG_HOME: join(folder, 'config'),
  XDG_DATA_HOME: join(folder, 'data'),
  PATH: `${join(prefix, 'bin')}:${process.env.PATH}`,
};
for (const dir of [xdg.XDG_CONFIG_DIRS, xdg.XDG_CONFIG_HOME, xdg.XDG_DATA_HOME]) mkdirSync(dir, { recursive: true });
const tool = (command, args, env = {}) =>
  execFileSync(command, args, { encoding: 'utf8', env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
const inDesktop = (command, ...args) => tool(command, args, xdg).trim();

// The width and height of a PNG file, from its header.
function pngSize(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG', `${path} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// The value of `key` in the main group of a desktop entry.
function entryValue(text, key) {
  return new RegExp(`^${key.replace(/[[\]]/g, '\\$&')}=(.*)$`, 'm').exec(text)?.[1];
}

// The X properties of the program's visible window, found by its class.
function windowProperties(program) {
  const window = program.xdotool('search', '--onlyvisible', '--class', '^Ombrel$').split('\n')[0];
  return execFileSync('xprop', ['-id', window, 'WM_CLASS', '_GTK_APPLICATION_ID', '_NET_WM_ICON', 'WM_NAME'], {
    encoding: 'utf8', env: { ...process.env, DISPLAY: program.display.name }, maxBuffer: 64 << 20,
  });
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Stops a program that a launcher started: the desktop may have started it
// outside the launcher's process group, so it is also ended by the process
// id its window gives.
async function stopLaunched() {
  const window = program.xdotool('search', '--onlyvisible', '--class', '^Ombrel$').split('\n')[0];
  const pid = Number(program.xdotool('getwindowpid', window));
  await program.stop();
  program = null;
  const alive = () => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  if (alive()) process.kill(pid, 'SIGTERM');
  for (let i = 0; i < 50 && alive(); i++) await sleep(100);
  if (alive()) process.kill(pid, 'SIGKILL');
}

const version = tool(binary, ['--version']).trim().replace(/^Ombrel /, '');
let program;
const share = (...parts) => join(prefix, 'share', ...parts);

await run([
  ['cmake --install with DESTDIR puts every file in place', async () => {
    tool('cmake', ['--install', buildDir, '--prefix', '/usr'], { DESTDIR: stage });
    const usr = join(stage, 'usr');
    const files = [
      'bin/ombrel',
      `share/applications/${id}.desktop`,
      `share/metainfo/${id}.metainfo.xml`,
      `share/mime/packages/${id}.xml`,
      `share/icons/hicolor/scalable/apps/${id}.svg`,
    ];
    for (const file of files) assert.ok(existsSync(join(usr, file)), `${file} installed`);
    for (const size of [16, 22, 24, 32, 48, 64, 128, 256, 512])
      assert.deepEqual(pngSize(join(usr, `share/icons/hicolor/${size}x${size}/apps/${id}.png`)), [size, size]);
    // Relocated: the same folder, elsewhere, is the installation from now on.
    mkdirSync(join(folder, 'moved'));
    renameSync(usr, prefix);
  }],
  ['the desktop entry and the description pass the validators and agree with the program', async () => {
    tool('desktop-file-validate', [share('applications', `${id}.desktop`)]);
    tool('appstreamcli', ['validate', '--no-net', share('metainfo', `${id}.metainfo.xml`)]);
    const entry = readFileSync(share('applications', `${id}.desktop`), 'utf8');
    assert.equal(entryValue(entry, 'Name'), '澄页 Ombrel');
    assert.match(entryValue(entry, 'Exec'), /^ombrel %f$/);
    assert.equal(entryValue(entry, 'Icon'), id);
    assert.equal(entryValue(entry, 'StartupWMClass'), 'Ombrel');
    assert.deepEqual(entryValue(entry, 'MimeType').split(';').filter(Boolean), ['text/markdown', 'text/x-markdown']);
    const metainfo = readFileSync(share('metainfo', `${id}.metainfo.xml`), 'utf8');
    assert.equal(/<release version="([^"]+)"/.exec(metainfo)?.[1], version, 'the newest release is this version');
    assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${id}\\.desktop</launchable>`));
  }],
  ['the moved installation answers --version and --help from its own folder', async () => {
    assert.equal(tool(join(prefix, 'bin', 'ombrel'), ['--version']), `Ombrel ${version}\n`);
    assert.match(tool(join(prefix, 'bin', 'ombrel'), ['--help', 'notes.md']), /^用法：ombrel/);
    assert.match(version, /^\d+\.\d+\.\d+$/);
  }],
  ['in the test desktop Markdown goes to the entry and the new extensions are Markdown', async () => {
    inDesktop('update-desktop-database', share('applications'));
    inDesktop('update-mime-database', share('mime'));
    assert.equal(inDesktop('xdg-mime', 'query', 'default', 'text/markdown'), `${id}.desktop`);
    for (const name of ['associated.mdown', 'notes.mkd', 'notes.md', 'notes.markdown']) {
      const path = join(documents, name);
      if (!existsSync(path)) writeFileSync(path, '# Notes\n');
      assert.match(inDesktop('gio', 'info', '-a', 'standard::content-type', path),
        /standard::content-type: text\/markdown$/, name);
    }
  }],
  ['launching the entry with a file opens it, in a window named after the application', async () => {
    program = await Program.start('gio', ['launch', share('applications', `${id}.desktop`), join(documents, 'launched.md')],
      { launcher: true, env: xdg });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === 'Launched'`, { what: 'the launched file' });
    assert.equal((await program.call('ovato.call("Reader.Current")')).path, join(documents, 'launched.md'));
    const properties = windowProperties(program);
    assert.match(properties, /WM_CLASS\(STRING\) = "Ombrel", "Ombrel"/);
    assert.match(properties, new RegExp(`_GTK_APPLICATION_ID\\(UTF8_STRING\\) = "${id}"`));
    assert.match(properties, /_NET_WM_ICON\(CARDINAL\) = /);
    await stopLaunched();
  }],
  ['opening a file of a new extension starts the program as its default', async () => {
    program = await Program.start('gio', ['open', join(documents, 'associated.mdown')], { launcher: true, env: xdg });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === 'Associated'`, { what: 'the opened file' });
    assert.equal((await program.call('ovato.call("Reader.Current")')).path, join(documents, 'associated.mdown'));
    await stopLaunched();
  }],
  ['the window has its icon where the icon theme has none', async () => {
    // The build-tree program with only the system's data folders: the icon
    // is not in any theme, and the copy built into the program serves.
    program = await Program.start(binary, [], { env: { XDG_DATA_DIRS: '/usr/share' } });
    assert.match(windowProperties(program), /_NET_WM_ICON\(CARDINAL\) = /);
  }],
], async () => {
  await program?.stop();
  bus.stop();
  rmSync(folder, { recursive: true, force: true });
});
