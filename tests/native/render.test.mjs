// The real program renders a document opened from its command line: the
// page served from the program's own origin shows headings with their ids,
// the alert, the table, highlighted code, a drawn diagram and typeset
// formulas, loading each rich part from the same origin when it is needed.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const fixtures = join(dirname(fileURLToPath(import.meta.url)), '../../frontend/tests/browser/fixtures');
const folder = mkdtempSync(join(tmpdir(), 'ombrel-render-'));
copyFileSync(join(fixtures, 'full.md'), join(folder, 'full.md'));

let program;
await run([
  ['the document is rendered in the window', async () => {
    program = await Program.start(binary, [join(folder, 'full.md')]);
    await program.waitFor(`document.querySelector('#markdown h1')`, { what: 'the rendered heading' });
    const headings = await program.evaluate(
      `JSON.stringify([...document.querySelectorAll('#markdown :is(h1, h2)')].slice(0, 3).map((h) => [h.tagName, h.id]))`);
    assert.deepEqual(JSON.parse(headings), [['H1', 'md-一份完整的文档'], ['H2', 'md-提醒'], ['H2', 'md-表格']]);
    assert.equal(await program.evaluate(`document.querySelector('.markdown-alert.alert-note .alert-title')?.textContent`), '说明');
    assert.equal(await program.evaluate(`!!document.querySelector('.table-scroll > table')`), true);
    assert.equal(await program.evaluate(`document.querySelector('#document-title').textContent`), 'full.md');
  }],
  ['code, diagrams and formulas load from the page origin and finish', async () => {
    await program.waitFor(`document.querySelector('pre > code.hljs .hljs-keyword')`, { what: 'highlighted code' });
    await program.waitFor(`(() => {
      const image = document.querySelector('.mermaid-block .mermaid-image');
      return image && image.complete && image.naturalWidth > 0;
    })()`, { timeout: 30000, what: 'the drawn diagram' });
    await program.waitFor(`document.querySelector('#markdown .katex-display')`, { what: 'typeset formulas' });
    assert.equal(await program.evaluate(`document.querySelectorAll('#markdown .katex').length`), 2);
    const scripts = await program.evaluate(
      `JSON.stringify(performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.endsWith('.js')))`);
    for (const url of JSON.parse(scripts)) assert.match(url, /^ombrel:\/\/localhost\//);
  }],
  ['nothing in the document ran', async () => {
    assert.equal(await program.evaluate(`window.__ran === undefined`), true);
    assert.equal(await program.evaluate(`location.href`), 'ombrel://localhost/');
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
