// The page's channel to the back end under unlucky and hostile conditions:
// its process ending twice in quick succession, a request for events that
// is refused, and a page load that starts and then fails. Each ends with
// the page shown and events reaching it again. Also: a document's text
// crosses into the page once, though the document arrives twice.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-channel-'));
writeFileSync(join(folder, 'notes.md'), '# 笔记\n\n## 第一节\n\n正文。\n');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const shown = `document.querySelector('#markdown h1')?.textContent === '笔记'`;

let program;

// Each case on a program of its own, so that one failing leaves the next intact.
async function fresh() {
  await program?.stop();
  program = await Program.start(binary, ['notes.md'], { cwd: folder });
  await program.waitFor(shown, { what: 'the document' });
}

// The page's own processes, told apart from other programs' by their home folder.
function pageProcesses() {
  return readdirSync('/proc').filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces') &&
        readFileSync(`/proc/${pid}/environ`, 'utf8').includes(program.home);
    } catch {
      return false;
    }
  }).map(Number);
}

function pageProcess() {
  const pages = pageProcesses();
  assert.equal(pages.length, 1);
  return pages[0];
}

// A menu command (the outline shortcut) reaches the page as an event; the
// outline's visibility shows whether it arrived.
async function eventArrives() {
  const before = await program.evaluate(`!document.getElementById('outline').hidden`);
  await program.press('ctrl+shift+o');
  await program.waitFor(`!document.getElementById('outline').hidden === ${!before}`, { what: 'the menu command event', timeout: 5000 });
}

await run([
  ['a page whose process ends twice within seconds comes back after a pause, the unsaved text in its draft', async () => {
    await fresh();
    await eventArrives();
    for (let round = 1; round <= 2; round++) {
      const lost = (await program.call('ovato.call("Reader.Current")')).recoveryKey;
      const unsaved = `# 笔记\n\n第${round}次未保存的文字。\n`;
      await program.evaluate(`(() => {
        const editor = document.getElementById('editor');
        editor.value = ${JSON.stringify(unsaved)};
        editor.dispatchEvent(new Event('input', { bubbles: true }));
        return 0;
      })()`);
      const draft = join(program.home, 'config', 'Ombrel', 'recovery', `${lost}.json`);
      const draftText = () => {
        try {
          return JSON.parse(readFileSync(draft, 'utf8')).markdown;
        } catch {
          return null;
        }
      };
      for (let i = 0; i < 200 && draftText() !== unsaved; i++) await sleep(50);
      assert.equal(draftText(), unsaved);
      const endings = (program.output.match(/page: its process ended/g) ?? []).length;
      const killed = pageProcess();
      process.kill(killed, 'SIGKILL');
      for (let i = 0; i < 200 && (program.output.match(/page: its process ended/g) ?? []).length === endings; i++) await sleep(50);
      // The inspector serves the new page once it is loaded, which after the
      // second loss is some seconds later, in a process of its own.
      for (let i = 0; i < 600 && !pageProcesses().some((pid) => pid !== killed); i++) await sleep(50);
      assert.ok(pageProcesses().some((pid) => pid !== killed), `no new page after loss ${round}`);
      await sleep(1000);
      program.socket.close();
      await program.connect(30000);
      await program.waitFor(shown, { what: `the page after loss ${round}`, timeout: 30000 });
      // The second loss comes within seconds of the first reload: that
      // reload waits its turn, but it comes.
      assert.equal(draftText(), unsaved);
      await eventArrives();
    }
  }],
  ['a refused request for events does not stop them', async () => {
    await fresh();
    // A second request takes the place of the runtime's own, which is refused.
    await program.evaluate(`window.webkit.messageHandlers.ovato.postMessage({ next: true }).catch(() => {}), 0`);
    await sleep(300);
    await eventArrives();
    await eventArrives();
  }],
  ['an opened document’s text crosses into the page once, and both its deliveries carry it whole', async () => {
    await fresh();
    const text = `# 另一篇\n\n${'长文。'.repeat(20000)}\n`;
    writeFileSync(join(folder, 'other.md'), text);
    // Every answer as it crosses, before the runtime reads it: whether a
    // document in it came with its text.
    await program.evaluate(`(() => {
      const channel = window.webkit.messageHandlers.ovato;
      const post = channel.postMessage.bind(channel);
      window.__crossed = [];
      channel.postMessage = (message) => post(message).then((answer) => {
        const document = message.take ? answer?.value : message.next ? answer?.value : null;
        if (document && 'markdown' in document) window.__crossed.push(document.markdown === null ? null : document.markdown.length);
        return answer;
      });
      window.__delivered = [];
      ovato.on('document-changed', (doc) => window.__delivered.push(doc.markdown));
      return 0;
    })()`);
    const opened = await program.call(`ovato.call('Reader.OpenRelative', 'other.md')`);
    await program.waitFor(`window.__delivered.length === 1 && window.__crossed.length === 2`, { what: 'both deliveries' });
    assert.equal(opened.markdown, text);
    assert.equal(await program.evaluate(`window.__delivered[0]`), text);
    // One of the two came with the text, the other without it.
    assert.deepEqual((await program.evaluate(`window.__crossed`)).sort(), [text.length, null].sort());
    // A later call for the same document is completed from what the page holds.
    assert.equal((await program.call(`ovato.call('Reader.Current')`)).markdown, text);
    assert.equal(await program.evaluate(`window.__crossed[2]`), null);
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '另一篇'`, { what: 'the other document' });
  }],
  ['a page load that starts and then fails leaves the page in place with its events', async () => {
    await fresh();
    await program.evaluate(`history.replaceState(null, '', '/no-such-page'), 0`);
    await program.evaluate(`setTimeout(() => location.reload(), 10), 0`);
    await sleep(1500);
    assert.equal(await program.evaluate(shown), true);
    await eventArrives();
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
