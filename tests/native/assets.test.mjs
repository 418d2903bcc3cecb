// The page shows a document's local image through the asset scheme: the
// image decodes to its real size, while a file outside the document's
// folder stays out of reach.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { Program, run } from './harness.mjs';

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
