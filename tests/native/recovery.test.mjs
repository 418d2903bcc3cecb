// Unsaved text survives the real program being killed: the page syncs a
// draft for the open document, the process is killed with SIGKILL, and the
// next start lists that draft and restores its text whole. It also survives
// the page's own process ending: the page comes back with the document, and
// the draft stays.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-recovery-'));
const configHome = join(folder, 'config-home');
mkdirSync(configHome, { mode: 0o700 });
const drafts = join(configHome, 'Ombrel', 'recovery');
const file = join(folder, 'notes.md');
writeFileSync(file, '# 笔记\n');
const unsaved = '# 笔记\n\n还没有保存的一段话。\n'.repeat(200);
const env = { XDG_CONFIG_HOME: configHome };

let program;
let key;

// The unsaved text arrives in the editor as typing does.
function typeUnsaved() {
  return program.evaluate(`(() => {
    const editor = document.getElementById('editor');
    editor.value = ${JSON.stringify(unsaved)};
    editor.dispatchEvent(new Event('input', { bubbles: true }));
    return 0;
  })()`);
}

await run([
  ['the page syncs a draft of the unsaved text', async () => {
    program = await Program.start(binary, ['notes.md'], { cwd: folder, env });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '笔记'`, { what: 'the document' });
    const current = await program.call('ovato.call("Reader.Current")');
    key = current.recoveryKey;
    // The page snapshots the text 500 ms later, after any clean report of
    // the document it had just taken.
    await typeUnsaved();
    const draftFile = join(drafts, `${key}.json`);
    for (let i = 0; i < 300; i++) {
      try {
        if (JSON.parse(readFileSync(draftFile, 'utf8')).markdown === unsaved) break;
      } catch {
        // Not written yet.
      }
      await new Promise((done) => setTimeout(done, 50));
    }
    assert.deepEqual(readdirSync(drafts), [`${key}.json`]);
    assert.equal(statSync(join(drafts, `${key}.json`)).mode & 0o777, 0o600);
    assert.equal(statSync(drafts).mode & 0o777, 0o700);
  }],
  ['after SIGKILL the next start lists the draft and restores it whole', async () => {
    program.signalGroup('SIGKILL');
    await program.stop();
    program = await Program.start(binary, [], { cwd: folder, env });
    const listed = await program.call('ovato.call("Reader.RecoveryDrafts")');
    assert.equal(listed.length, 1);
    assert.equal(listed[0].id, key);
    assert.equal(listed[0].name, 'notes.md');
    assert.equal(listed[0].originalPath, file);
    assert.equal(listed[0].markdown, '');
    assert.equal(listed[0].error, '');
    const restored = await program.call(`ovato.call("Reader.RestoreRecovery", ${JSON.stringify(key)})`);
    assert.equal(restored.markdown, unsaved);
    assert.equal(await program.call('ovato.call("Reader.RecoveryKey")'), key);
    await assert.rejects(program.call(`ovato.call("Reader.DeleteRecovery", ${JSON.stringify(key)})`),
      { message: '当前编辑的恢复副本不能删除，请先保存或离开文档' });
  }],
  ['a page whose process ends comes back with its document and leaves the draft of its unsaved text', async () => {
    await program.stop();
    rmSync(drafts, { recursive: true, force: true });
    program = await Program.start(binary, ['notes.md'], { cwd: folder, env });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '笔记'`, { what: 'the document' });
    const lostKey = (await program.call('ovato.call("Reader.Current")')).recoveryKey;
    await typeUnsaved();
    const draftFile = join(drafts, `${lostKey}.json`);
    const draftText = () => {
      try {
        return JSON.parse(readFileSync(draftFile, 'utf8')).markdown;
      } catch {
        return null;
      }
    };
    for (let i = 0; i < 300 && draftText() !== unsaved; i++) await new Promise((done) => setTimeout(done, 50));
    assert.equal(draftText(), unsaved);

    // The page's own process, told apart from other programs' by its home folder.
    const pages = readdirSync('/proc').filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces') &&
          readFileSync(`/proc/${pid}/environ`, 'utf8').includes(program.home);
      } catch {
        return false;
      }
    });
    assert.equal(pages.length, 1);
    process.kill(Number(pages[0]), 'SIGKILL');
    // The shell notes the loss and loads the page again; the inspector then
    // serves the new page on a connection of its own.
    for (let i = 0; i < 200 && !/page: its process ended/.test(program.output); i++) await new Promise((done) => setTimeout(done, 50));
    program.socket.close();
    await program.connect();
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '笔记' && !document.querySelector('#markdown p')`,
      { what: 'the document from disk again' });
    const current = await program.call('ovato.call("Reader.Current")');
    assert.notEqual(current.recoveryKey, lostKey);
    // The reloaded page reported its document clean; the lost text stays.
    await new Promise((done) => setTimeout(done, 1000));
    assert.equal(draftText(), unsaved);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
