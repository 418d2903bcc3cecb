// The real program's recent lists: loads reach the system's recent list
// (GtkRecentManager's file in the data home) and "recent.json", and
// clearing removes only what this program registered: an entry another
// program added, even for a document both opened, stays in the system's
// list. The data home is a scratch folder, never the user's own list.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-recent-'));
const dataHome = join(folder, 'data-home');
const configHome = join(folder, 'config-home');
mkdirSync(dataHome, { mode: 0o700 });
mkdirSync(configHome, { mode: 0o700 });
const xbel = join(dataHome, 'recently-used.xbel');
const ours = join(folder, 'ours.md');
const shared = join(folder, 'shared.md');
const foreign = join(folder, 'foreign.md');
for (const file of [ours, shared, foreign]) writeFileSync(file, `# ${file}\n`);

// Another editor's history: one document only it opened, one that this
// program is about to open as well.
const now = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
const bookmark = (file) => `
  <bookmark href="${pathToFileURL(file).href}" added="${now}" modified="${now}" visited="${now}">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/markdown"/>
        <bookmark:applications>
          <bookmark:application name="OtherEditor" exec="&apos;other-editor %u&apos;" modified="${now}" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>`;
writeFileSync(xbel, `<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">${bookmark(foreign)}${bookmark(shared)}
</xbel>
`);

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
async function until(test, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  while (!test()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}\n${readFileSync(xbel, 'utf8')}`);
    await sleep(50);
  }
}
// The system's list as { uri: [application names] }.
function systemList() {
  const entries = {};
  for (const [, href, body] of readFileSync(xbel, 'utf8').matchAll(/<bookmark href="([^"]+)"[^>]*>([\s\S]*?)<\/bookmark>/g))
    entries[href] = [...body.matchAll(/<bookmark:application name="([^"]+)"/g)].map((m) => m[1]).sort();
  return entries;
}
const uri = (file) => pathToFileURL(file).href;

let program;

await run([
  ['documents loaded at start reach the system list and the program list', async () => {
    program = await Program.start(binary, [shared, ours],
      { cwd: folder, env: { XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: configHome } });
    await until(() => systemList()[uri(ours)]?.includes('Ombrel') && systemList()[uri(shared)]?.includes('Ombrel'),
      'both documents in the system list');
    assert.deepEqual(systemList()[uri(shared)], ['Ombrel', 'OtherEditor']);
    assert.deepEqual(systemList()[uri(foreign)], ['OtherEditor']);
    const listed = await program.call('ovato.call("Reader.Recent")');
    assert.deepEqual(listed.map((entry) => entry.path).sort(), [ours, shared].sort());
    assert.ok(listed.every((entry) => entry.missing === false));
  }],
  ['a listed document reopens; an unlisted one is refused', async () => {
    const reopened = await program.call(`ovato.call("Reader.OpenRecent", ${JSON.stringify(shared)})`);
    assert.equal(reopened.path, shared);
    await assert.rejects(program.call(`ovato.call("Reader.OpenRecent", ${JSON.stringify(foreign)})`),
      { message: '此文件已不在最近文档中，请重新选择文件' });
  }],
  ['clearing removes only what this program alone registered', async () => {
    await program.call('ovato.call("Reader.ClearRecent")');
    assert.deepEqual(await program.call('ovato.call("Reader.Recent")'), []);
    assert.equal(readFileSync(join(configHome, 'Ombrel', 'recent.json'), 'utf8'), '[]');
    await until(() => !(uri(ours) in systemList()), 'our own entry to leave the system list');
    // Another program's history stays, including a document both opened.
    assert.deepEqual(systemList()[uri(foreign)], ['OtherEditor']);
    assert.ok(systemList()[uri(shared)]?.includes('OtherEditor'));
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
