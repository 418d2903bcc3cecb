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
  ['a long document’s text crosses in pieces, the first shown before the rest arrives, and both deliveries carry it whole', async () => {
    await fresh();
    // Over two mebibytes, with a heading of its own in the leading piece.
    const text = `# 长篇\n\n${'长文，第一段。\n\n'.repeat(100000)}## 末节\n\n完。\n`;
    assert.ok(Buffer.byteLength(text) > 2 << 20);
    assert.ok(Buffer.byteLength(text) > 1 << 20);
    writeFileSync(join(folder, 'long.md'), text);
    // The document it replaces is read half way: its position is stored as
    // that, not as the top of the long one's first screen.
    writeFileSync(join(folder, 'read.md'), Array.from({ length: 200 }, (_, n) => `## 第${n}节\n\n正文。\n`).join('\n'));
    await program.call(`ovato.call('Reader.OpenRelative', 'read.md')`);
    await program.waitFor(`document.querySelector('#markdown h2')?.textContent === '第0节'`, { what: 'the document read half way' });
    await program.evaluate(`(() => { const reader = document.getElementById('reader'); reader.scrollTop = (reader.scrollHeight - reader.clientHeight) / 2; return 0; })()`);
    await sleep(600);
    await program.evaluate(`(() => {
      const channel = window.webkit.messageHandlers.ovato;
      const post = channel.postMessage.bind(channel);
      window.__crossed = [];
      channel.postMessage = (message) => post(message).then((answer) => {
        if (message.next && answer?.lead) window.__crossed.push(['lead', answer.lead.markdown.length]);
        if (message.next && typeof answer?.more === 'string') window.__crossed.push(answer.more.length);
        const document = message.take || message.next ? answer?.value : null;
        if (document && 'markdown' in document) window.__crossed.push(document.markdown === null ? null : document.markdown.length);
        return answer;
      });
      window.__heard = [];
      // The page's own handler runs first: the article already shows the piece.
      ovato.on('document-lead', (lead) => window.__heard.push(['lead', lead.markdown, document.querySelector('#markdown h1')?.textContent]));
      ovato.on('document-changed', (doc) => window.__heard.push(['whole', doc.markdown]));
      return 0;
    })()`);
    const opened = await program.call(`ovato.call('Reader.OpenRelative', 'long.md')`);
    assert.equal(opened.markdown, text);
    await program.waitFor(`window.__heard.length === 2`, { what: 'both pieces' });
    const [[first, piece, shownHeading], [second, whole]] = await program.evaluate(`window.__heard`);
    assert.equal(first, 'lead');
    assert.equal(second, 'whole');
    assert.equal(whole, text);
    assert.ok(piece.length > 0 && piece.length < text.length / 2 && text.startsWith(piece));
    assert.equal(shownHeading, '长篇');
    // The piece, the rest in pieces and nothing more: the call's result came without the text.
    const crossed = await program.evaluate(`window.__crossed`);
    assert.ok(crossed.filter((each) => typeof each === 'number').length >= 2, JSON.stringify(crossed));
    assert.deepEqual(crossed.filter((each) => each === null), [null]);
    assert.deepEqual(crossed.filter((each) => Array.isArray(each)), [['lead', piece.length]]);
    assert.equal(crossed.filter((each) => typeof each === 'number').reduce((sum, each) => sum + each, 0), text.length - piece.length);
    await program.waitFor(`document.querySelector('#markdown h2:last-of-type')?.textContent === '末节' && !document.getElementById('markdown').hasAttribute('aria-busy')`,
      { what: 'the whole document rendered', timeout: 60000 });
    const positions = JSON.parse(await program.evaluate(`localStorage.getItem('ombrel-positions')`));
    const stored = Object.entries(positions).find(([path]) => path.endsWith('/read.md'))?.[1];
    assert.ok(stored && stored.ratio > 0.4 && stored.ratio < 0.6, JSON.stringify(stored));
  }],
  ['a long document given at start is shown whole, however its pieces and the page’s call for it cross', async () => {
    await program?.stop();
    const text = `# 开篇\n\n${'启动时打开的长文。\n\n'.repeat(60000)}## 终章\n`;
    writeFileSync(join(folder, 'start-long.md'), text);
    program = await Program.start(binary, ['start-long.md'], { cwd: folder });
    await program.waitFor(`document.querySelector('#markdown h2:last-of-type')?.textContent === '终章' && !document.getElementById('markdown').hasAttribute('aria-busy')`,
      { what: 'the whole document rendered', timeout: 60000 });
    assert.equal((await program.call(`ovato.call('Reader.Current')`)).markdown, text);
    assert.equal(await program.evaluate(`document.getElementById('toast')?.textContent ?? ''`), '');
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
