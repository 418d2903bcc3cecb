// The document panels in the real program, driven as a user would: a draft
// left by a killed program is found through the banner and restored by
// clicks in the recovery panel; the background switch shows the program's
// own mode at start, and switched off lets a closed window end the program;
// a resource root chosen in the folder dialog brings in an image from
// outside the document's folder.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { Program, run, startSessionBus } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-panels-'));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A small opaque PNG of the given size.
function png(width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width * 3 + 1)] = 0;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

const configHome = join(folder, 'config-home');
mkdirSync(configHome, { mode: 0o700 });
const drafts = join(configHome, 'Ombrel', 'recovery');
const notes = join(folder, 'notes.md');
writeFileSync(notes, '# 笔记\n');
const unsaved = '# 笔记\n\n杀掉程序之前还没有保存的一段话。\n';

let program;
let bus;
let key;

async function toastSeen(text) {
  try {
    await program.waitFor(`document.getElementById('toast').textContent === ${JSON.stringify(text)}`, { what: text });
  } catch (error) {
    const shown = await program.evaluate(`document.getElementById('toast').textContent`);
    throw new Error(`${error.message.split('\n')[0]}; the toast reads ${JSON.stringify(shown)}`);
  }
}

await run([
  ['a killed program\'s draft is found through the banner and restored by clicking', async () => {
    const env = { XDG_CONFIG_HOME: configHome };
    program = await Program.start(binary, ['notes.md'], { cwd: folder, env });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '笔记'`, { what: 'the document' });
    key = (await program.call('ovato.call("Reader.Current")')).recoveryKey;
    await program.evaluate(`(() => {
      const editor = document.getElementById('editor');
      editor.value = ${JSON.stringify(unsaved)};
      editor.dispatchEvent(new Event('input', { bubbles: true }));
      return 0;
    })()`);
    const draftText = () => {
      try {
        return JSON.parse(readFileSync(join(drafts, `${key}.json`), 'utf8')).markdown;
      } catch {
        return null;
      }
    };
    for (let i = 0; i < 300 && draftText() !== unsaved; i++) await sleep(50);
    assert.equal(draftText(), unsaved);
    program.signalGroup('SIGKILL');
    await program.stop();

    program = await Program.start(binary, [], { cwd: folder, env });
    await program.waitFor(`!document.getElementById('recovery-banner').hidden`, { what: 'the recovery banner' });
    assert.equal(await program.evaluate(`document.getElementById('recovery-count').textContent`), '发现 1 份未保存的恢复副本');
    await program.click('#recovery-open');
    await program.waitFor(`document.querySelector('.recovery-row strong')?.textContent === 'notes.md'`, { what: 'the draft listed' });
    await program.click('.recovery-row .primary-button');
    await toastSeen('已恢复为未保存文档，请选择保存位置。');
    assert.equal(await program.evaluate(`document.getElementById('editor').value`), unsaved);
    assert.equal(await program.evaluate(`document.getElementById('document-title').textContent`), '● notes.md');
    assert.equal(await program.evaluate(`document.getElementById('edit-toggle').getAttribute('aria-pressed')`), 'true');
    assert.equal(await program.evaluate(`document.getElementById('recovery-banner').hidden`), true);
    // The restored text is the current editing context's: its draft stays
    // and the back end refuses to delete it.
    assert.equal(await program.call('ovato.call("Reader.RecoveryKey")'), key);
    assert.equal(draftText(), unsaved);
    await program.stop();
  }],
  ['the background switch shows the program\'s mode at start; switched off, a closed window ends the program', async () => {
    bus = await startSessionBus();
    program = await Program.start(binary, [], { env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    assert.equal(await program.call('ovato.call("Reader.BackgroundMode")'), true);
    await program.waitFor(`!document.getElementById('background-mode').disabled`, { what: 'the switch enabled' });
    assert.equal(await program.evaluate(`document.getElementById('background-mode').checked`), true);
    await program.click('#settings-toggle');
    await program.waitFor(`!document.getElementById('settings-panel').hidden`, { what: 'the settings' });
    await program.click('#settings-tab-reading');
    await program.waitFor(`!document.getElementById('settings-reading').hidden`, { what: 'the reading tab' });
    // The card sits below the first screen of the tab, as a user scrolls to it.
    await program.waitFor(`(() => {
      const label = document.querySelector('label[for="background-mode"]');
      label.scrollIntoView({ block: 'center' });
      const box = label.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= innerHeight;
    })()`, { what: 'the switch in view' });
    await program.click('label[for="background-mode"]');
    await toastSeen('关闭窗口时将退出应用。');
    const preferences = join(program.home, 'config', 'Ombrel', 'preferences.json');
    assert.equal(readFileSync(preferences, 'utf8'), '{"background":false}');
    assert.equal(await program.evaluate(`document.getElementById('background-mode').checked`), false);
    await program.evaluate('setTimeout(() => ovato.window.close(), 100), 0');
    for (let i = 0; i < 100 && !program.exited; i++) await sleep(100);
    assert.deepEqual(program.exited, { code: 0, signal: null });
    await program.stop();
  }],
  ['a resource root chosen in the folder dialog brings in an image from outside the document\'s folder', async () => {
    const root = join(folder, 'project');
    mkdirSync(join(root, 'docs'), { recursive: true });
    mkdirSync(join(root, 'images'), { recursive: true });
    writeFileSync(join(root, 'images', 'wide.png'), png(9, 4));
    writeFileSync(join(root, 'docs', 'guide.md'), '# 指南\n\n![shared](../images/wide.png)\n');
    program = await Program.start(binary, [join(root, 'docs', 'guide.md')]);
    await program.waitFor(`document.querySelector('#markdown .image-placeholder')`, { what: 'the refused image' });
    await program.click('#file-menu-toggle');
    await program.click('#resource-root');
    // The folder dialog: the root is typed into its location field and chosen.
    let dialog = '';
    for (let i = 0; i < 100 && !dialog; i++) {
      try {
        dialog = program.xdotool('search', '--onlyvisible', '--name', '选择文档根目录').split('\n')[0];
      } catch {
        await sleep(100);  // not shown yet
      }
    }
    assert.ok(dialog, 'the folder dialog is shown');
    // The dialog reads its folder after it shows; keys typed before then are lost.
    await sleep(1500);
    program.xdotool('windowraise', dialog);
    program.xdotool('windowfocus', '--sync', dialog);
    await sleep(500);
    program.xdotool('key', '--clearmodifiers', 'ctrl+l');
    await sleep(300);
    program.xdotool('type', '--delay', '20', root);
    await sleep(1000);
    program.xdotool('key', 'Return');
    // The location field may be offering completions: the first Return then
    // takes the completion (the same folder) and a second one chooses it.
    await sleep(2000);
    if (await program.evaluate(`document.getElementById('toast').textContent`) === '') program.xdotool('key', 'Return');
    await toastSeen('已设置文档根目录，仅在本次运行中有效。');
    const size = await program.waitFor(`(() => {
      const img = document.querySelector('#markdown img[alt="shared"]');
      return img && img.complete && img.naturalWidth ? img.naturalWidth + 'x' + img.naturalHeight : '';
    })()`, { what: 'the image from the root' });
    assert.equal(size, '9x4');
    assert.equal(await program.evaluate(`document.getElementById('resource-root').title`), `当前范围：${root}（仅本次运行）`);
  }],
], async () => {
  await program?.stop();
  bus?.stop();
  rmSync(folder, { recursive: true, force: true });
});
