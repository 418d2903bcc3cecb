// Opening benchmark of the real program: generated Markdown documents of
// 256 KiB, 2 MiB and 8 MiB are opened one after the other in the desktop
// window (WebKitGTK, under an X server of the harness's own) and timed from
// the page's open request until the document is rendered and the page is
// idle again. Run from the repository root:
//
//   node --experimental-websocket bench/open.mjs build/src/ombrel
//
// Each size is opened in a program of its own: WebKitGTK 2.50 has been seen
// to abort its page process while a rendered document of a few megabytes is
// replaced by the next one.
//
// "Rendered and idle" is the end of the last task that held the page for
// more than 200 ms, or the frame in which the last slice of a long
// document's layout was in place if that is later, followed by 2 s in
// which no frame waited that long. The
// page records its frames itself, so the figure does not depend on how
// often the benchmark asks.
//
// "Arrived" is when the published document reached the page, timed from
// the open request: what reading, decoding and carrying the text cost
// before the page could start on it. The first screen is the first frame
// that shows the new document and none of the one before, timed from the
// open request; its ratio is to the smallest document's. The largest gap is how long, after the first screen,
// the page kept a 16 ms timer waiting beyond its period.
//
// The baseline is the time of the smallest document scaled linearly to each
// size, measured in the same run: a ratio near 1 means opening grows in
// proportion to the document, a ratio well above 1 means it grows faster.
// For scale, the time the page needs to JSON.parse the same text is printed
// beside it.
//
// Before that, each program given starts with a small document on its
// command line, and the time from starting the process until the page has
// rendered the document is printed, the median of three starts. With a
// second program, such as an installed copy, its figure is printed beside
// the first one's, with their ratio:
//
//   node --experimental-websocket bench/open.mjs build/src/ombrel /opt/ombrel/bin/ombrel
//
// --start-only skips the large documents.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program } from '../tests/native/harness.mjs';
import { documentOfSize } from './documents.mjs';
import { measureOpening } from './opening.mjs';

const startOnly = process.argv.includes('--start-only');
const binaries = process.argv.slice(2).filter((argument) => argument !== '--start-only').map((path) => resolve(path));
if (binaries.length === 0) binaries.push(resolve('build/src/ombrel'));
const binary = binaries[0];
const STARTS = 3;
const SIZES = [['10 KiB', 10 * 1024], ['256 KiB', 256 * 1024], ['2 MiB', 2 * 1024 * 1024], ['8 MiB', 8 * 1024 * 1024]];
const folder = mkdtempSync(join(tmpdir(), 'ombrel-bench-'));
writeFileSync(join(folder, 'start.md'), '# Start\n');
writeFileSync(join(folder, 'warm-up.md'), documentOfSize(32 * 1024, 20));
const documents = SIZES.map(([label, bytes], index) => {
  const text = documentOfSize(bytes, 21 + index);
  const name = `open-${index}.md`;
  writeFileSync(join(folder, name), text);
  return { label, name, bytes: Buffer.byteLength(text) };
});

/**
 * Starts `program` with the small document and returns the milliseconds
 * from starting the process until the page rendered it (both clocks are
 * the wall clock of this machine).
 */
async function startUp(path) {
  const program = await Program.start(path, [join(folder, 'start.md')]);
  try {
    await program.waitFor(`document.querySelector('#markdown')?.textContent.includes('Start')`);
    const shownAt = await program.evaluate(`(() => {
      const render = performance.getEntriesByName('ombrel-markdown', 'measure')[0];
      return performance.timeOrigin + render.startTime + render.duration;
    })()`);
    return shownAt - program.spawnedAt;
  } finally {
    await program.stop();
  }
}

try {
  console.log('Ombrel starting with a small document (median of %d starts)', STARTS);
  let first = 0;
  for (const path of binaries) {
    const times = [];
    for (let i = 0; i < STARTS; i++) times.push(await startUp(path));
    times.sort((a, b) => a - b);
    const median = times[Math.floor(STARTS / 2)];
    if (first === 0) first = median;
    console.log('%s ms   ratio %s   %s', median.toFixed(0).padStart(6), (median / first).toFixed(2), path);
  }
  if (!startOnly) {
    console.log('Ombrel opening documents in the desktop program (WebKitGTK)');
    console.log('document   blocks   arrived   first screen   ratio   largest gap   render   rendered and idle   linear from smallest   ratio   JSON.parse');
    let unit = 0;
    let smallestScreen = 0;
    for (const doc of documents) {
      const figures = await measureOpening(binary, folder, doc.name);
      if (unit === 0) unit = figures.idle / doc.bytes;
      if (smallestScreen === 0) smallestScreen = figures.firstScreen;
      const linear = unit * doc.bytes;
      console.log(
        '%s %s %s ms %s ms %s %s ms %s ms %s ms %s ms %s   %s ms',
        doc.label.padEnd(8),
        String(figures.blocks).padStart(8),
        figures.arrived.toFixed(0).padStart(6),
        figures.firstScreen.toFixed(0).padStart(11),
        (figures.firstScreen / smallestScreen).toFixed(2).padStart(7),
        figures.largestGap.toFixed(0).padStart(10),
        figures.render.toFixed(0).padStart(7),
        figures.idle.toFixed(0).padStart(15),
        linear.toFixed(0).padStart(18),
        (figures.idle / linear).toFixed(2).padStart(6),
        figures.parse.toFixed(1).padStart(7),
      );
    }
  }
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
