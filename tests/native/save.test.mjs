// The real program saves what the page sends: the file keeps its own
// format (byte-order mark and CRLF line endings), the saved file comes back
// as a new revision that leaves the editor's text alone, and a save based
// on an outdated revision is refused and writes nothing.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-save-'));
const file = join(folder, 'notes.md');
const bom = Buffer.from([0xef, 0xbb, 0xbf]);
writeFileSync(file, Buffer.concat([bom, Buffer.from('# 笔记\r\n\r\n第一行。\r\n')]));

let program;
let first;
const seen = () => program.evaluate('JSON.stringify(window.__seen || [])').then(JSON.parse);
const leftovers = () => readdirSync(folder).filter((name) => name.startsWith('.ombrel-save-'));

await run([
  ['the document opens with its text normalised', async () => {
    program = await Program.start(binary, ['notes.md'], { cwd: folder });
    first = await program.call('ovato.call("Reader.Current")');
    assert.equal(first.path, file);
    assert.equal(first.markdown, '# 笔记\n\n第一行。\n');
    await program.evaluate(`window.__seen = [];
      ovato.on('document-changed', (d) => window.__seen.push({ revision: d.revision, markdown: d.markdown,
        replaceDraft: d.replaceDraft, recoveryKey: d.recoveryKey })), 0`);
  }],
  ['a save writes the file in its own format and publishes the saved file', async () => {
    const text = '# 笔记\n\n第一行。\n第二行。\n';
    const saved = await program.call(`ovato.call("Reader.Save", ${JSON.stringify(text)}, ${first.revision}, false)`);
    assert.equal(saved.markdown, text);
    assert.equal(saved.revision, first.revision + 1);
    assert.equal(saved.replaceDraft, false);
    assert.notEqual(saved.recoveryKey, first.recoveryKey);
    assert.deepEqual(readFileSync(file),
      Buffer.concat([bom, Buffer.from('# 笔记\r\n\r\n第一行。\r\n第二行。\r\n')]));
    assert.deepEqual(leftovers(), []);
    await program.waitFor(`(window.__seen || []).some((d) => d.revision === ${saved.revision})`,
      { what: 'the saved document as an event' });
    const event = (await seen()).find((d) => d.revision === saved.revision);
    assert.equal(event.markdown, text);
    assert.equal(event.replaceDraft, false);
    assert.equal(event.recoveryKey, saved.recoveryKey);
  }],
  ['a save based on an outdated revision is refused and writes nothing', async () => {
    const before = readFileSync(file);
    await assert.rejects(
      program.call(`ovato.call("Reader.Save", "# 旧的修改\\n", ${first.revision}, false)`),
      { message: '文件已在外部更新。请加载磁盘版本，或将当前修改另存为新文件。' });
    assert.deepEqual(readFileSync(file), before);
    assert.deepEqual(leftovers(), []);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
