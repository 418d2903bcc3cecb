// The page shows a document's local image through the asset scheme: the
// image decodes to its real size, while a file outside the document's
// folder stays out of reach.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, png, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const root = mkdtempSync(join(tmpdir(), 'ombrel-assets-'));
const folder = join(root, 'doc folder');
mkdirSync(join(folder, 'img'), { recursive: true });
writeFileSync(join(folder, 'img', 'dot.png'), png(7, 3));
writeFileSync(join(root, 'outside.png'), png(5, 5));
writeFileSync(join(folder, 'page.md'), '# Pictures\n\n![dot](img/dot.png)\n\n![outside](../outside.png)\n');

let program;
await run([
  ['a relative image renders through the asset scheme', async () => {
    program = await Program.start(binary, [join(folder, 'page.md')]);
    const size = await program.waitFor(`(() => {
      const img = document.querySelector('#markdown img[alt="dot"]');
      return img && img.complete && img.naturalWidth ? img.naturalWidth + 'x' + img.naturalHeight : '';
    })()`, { what: 'the decoded image' });
    assert.equal(size, '7x3');
    const source = await program.evaluate(`document.querySelector('#markdown img[alt="dot"]').currentSrc`);
    assert.match(source, /^localasset:\/\/localhost\/[A-Z2-7]{26}\/img\/dot\.png$/);
  }],
  ['an image outside the resource root does not load', async () => {
    const loaded = await program.call(`new Promise((resolve) => {
      const probe = new Image();
      probe.onload = () => resolve(probe.naturalWidth);
      probe.onerror = () => resolve(0);
      const current = document.querySelector('#markdown img[alt="dot"]').currentSrc;
      probe.src = current.replace('img/dot.png', '%2E%2E/outside.png');
    })`);
    assert.equal(loaded, 0);
  }],
], async () => {
  await program?.stop();
  rmSync(root, { recursive: true, force: true });
});
