// The real window opens the file named on its command line, and every
// change made to that file from outside reaches the page as a new
// revision: once written in place, once replaced by a renamed temporary.
import assert from 'node:assert/strict';
import { mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-doc-'));
const file = join(folder, 'notes.md');
writeFileSync(file, '# First version\n\nHello from the command line.\n');

let program;
const seen = () => program.evaluate('JSON.stringify(window.__seen || [])').then(JSON.parse);

await run([
  ['the file on the command line reaches the page', async () => {
    program = await Program.start(binary, ['notes.md', 'ignored.txt', '--unknown'], { cwd: folder });
    const current = await program.call('ovato.call("Reader.Current")');
    assert.equal(current.path, file);
    assert.equal(current.revision, 1);
    assert.equal(current.watching, true);
    assert.match(current.markdown, /Hello from the command line/);
    await program.waitFor(`document.querySelector('#markdown')?.textContent.includes('Hello from the command line')`,
      { what: 'the document in the page' });
    await program.evaluate(`window.__seen = [];
      ovato.on('document-changed', (d) => window.__seen.push({ revision: d.revision, markdown: d.markdown,
        replaceDraft: d.replaceDraft })), 0`);
  }],
  ['a change written in place arrives as the next revision', async () => {
    writeFileSync(file, '# Second version\n');
    await program.waitFor(`(window.__seen || []).some((d) => d.markdown === '# Second version\\n')`);
    const [change] = await seen();
    assert.equal(change.revision, 2);
    assert.equal(change.replaceDraft, false);
  }],
  ['a temporary file renamed over the document arrives too, every time', async () => {
    for (let i = 3; i <= 5; i++) {
      const temporary = join(folder, `.notes.md.${i}.tmp`);
      writeFileSync(temporary, `# Version ${i}\n`);
      renameSync(temporary, file);
      await program.waitFor(`(window.__seen || []).some((d) => d.markdown === '# Version ${i}\\n')`);
    }
    const revisions = (await seen()).map((d) => d.revision);
    assert.deepEqual(revisions, [2, 3, 4, 5]);
    await program.waitFor(`document.querySelector('#markdown')?.textContent.includes('Version 5')`);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
