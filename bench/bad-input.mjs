// Bad-input benchmark of the real program: documents of one unusual shape
// each are opened in the desktop window (WebKitGTK, under an X server of the
// harness's own), each in a program of its own, and timed as bench/open.mjs
// times the generated documents. Run from the repository root:
//
//   xvfb-run -a node --experimental-websocket bench/bad-input.mjs build/src/ombrel
//
// Names after the program choose some of the documents only (paragraph,
// lines, headings, table, code, images); the baseline is always measured.
//
// The documents: one paragraph of 8 MiB on one line; 100,000 paragraphs of
// one line each; 20,000 headings (one in five repeats an earlier title); one
// table of 8 MiB; one fenced code block of 8 MiB; 5,000 images by relative
// path, all but three of them missing (nothing is asked of the network).
//
// For each document:
// - first screen: from the page's open request to the first frame that
//   shows the new document and none of the one before;
// - largest gap: after the first screen, the longest a 16 ms timer of the
//   page waited beyond its period until the page was idle, that is the
//   longest the page did not answer the reader (the target is no gap over
//   1 s; "!" marks one);
// - longest wait: the same over the whole opening, the first screen's own
//   wait included, which a document shown by one long task spends before
//   its first screen;
// - rendered and idle: until the last task that held the page for more than
//   200 ms, or the frame in which the article was complete if that is
//   later, followed by 2 s in which no frame waited that long;
// - scrollable: whether End, pressed in the reading area until the view
//   stops moving, brings the article's last block into view.
//
// Each ratio is to the same figure of the baseline, measured in the same
// run: the generated 8 MiB document of bench/open.mjs (mixed paragraphs,
// headings, lists, tables, code and footnotes).

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { png } from '../tests/native/harness.mjs';
import { documentOfSize, headingsOnly, manyImages, oneCodeBlock, oneLineParagraphs, oneParagraph, oneTable } from './documents.mjs';
import { measureOpening, patiently } from './opening.mjs';

const [path = 'build/src/ombrel', ...chosen] = process.argv.slice(2);
const binary = resolve(path);
const MIB = 1024 * 1024;
const LIMIT = 8 * MIB;
const GAP_TARGET_MS = 1000;
const IMAGES = ['images/present-1.png', 'images/present-2.png', 'images/present-3.png'];

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const DOCUMENTS = [
  { key: 'baseline', label: 'generated 8 MiB', make: () => documentOfSize(LIMIT, 24) },
  { key: 'paragraph', label: 'one paragraph', make: () => oneParagraph(LIMIT, 31) },
  { key: 'lines', label: '100k one-line paras', make: () => oneLineParagraphs(100_000, 32) },
  { key: 'headings', label: '20k headings', make: () => headingsOnly(20_000, 33) },
  { key: 'table', label: 'one table', make: () => oneTable(LIMIT, 34) },
  { key: 'code', label: 'one code block', make: () => oneCodeBlock(LIMIT, 35) },
  { key: 'images', label: '5,000 images', make: () => manyImages(5000, IMAGES, 36) },
].filter((doc) => doc.key === 'baseline' || chosen.length === 0 || chosen.includes(doc.key));

/** Where the reading area stands: its scroll offset, and whether the article's last block is in view at its end. */
const READER_STATE = `(() => {
  const reader = document.getElementById('reader');
  const last = document.getElementById('markdown').lastElementChild;
  const view = reader.getBoundingClientRect();
  const box = last ? last.getBoundingClientRect() : null;
  return {
    top: reader.scrollTop,
    atEnd: reader.scrollTop + reader.clientHeight >= reader.scrollHeight - 2,
    lastInView: box !== null && box.bottom <= view.bottom + 2 && box.bottom > view.top,
  };
})()`;

/**
 * Scrolls the reading area to its end as the reader does, by pressing End
 * in it until the view stops moving; whether the last block is then in view.
 */
async function scrollsToEnd(program) {
  await patiently(program, `document.getElementById('reader').focus({ preventScroll: true }), 0`);
  let state = await patiently(program, READER_STATE);
  for (let press = 0; press < 20 && !(state.atEnd && state.lastInView); press++) {
    await program.press('End');
    // Scrolling by keys may be animated: the view has stopped when two looks agree.
    let before;
    do {
      before = state;
      await sleep(400);
      state = await patiently(program, READER_STATE);
    } while (state.top !== before.top);
  }
  return { scrollable: state.atEnd && state.lastInView };
}

const folder = mkdtempSync(join(tmpdir(), 'ombrel-bad-input-'));
writeFileSync(join(folder, 'start.md'), '# Start\n');
writeFileSync(join(folder, 'warm-up.md'), documentOfSize(32 * 1024, 20));
mkdirSync(join(folder, 'images'));
for (const image of IMAGES) writeFileSync(join(folder, image), png(64, 48));
for (const doc of DOCUMENTS) {
  const text = doc.make();
  doc.name = `${doc.key}.md`;
  doc.bytes = Buffer.byteLength(text);
  if (doc.bytes > LIMIT) throw new Error(`${doc.label} has ${doc.bytes} bytes, more than a document may have`);
  writeFileSync(join(folder, doc.name), text);
}

const ratio = (value, base) => (base > 0 ? (value / base).toFixed(2) : '-').padStart(6);

try {
  console.log('Ombrel opening bad input in the desktop program (WebKitGTK); ratios to the generated 8 MiB document');
  console.log('document              size      blocks   first screen   ratio   largest gap   ratio   longest wait   ratio   rendered and idle   ratio   scrollable');
  let base = null;
  for (const doc of DOCUMENTS) {
    const figures = await measureOpening(binary, folder, doc.name, scrollsToEnd);
    base ??= figures;
    console.log(
      '%s %s %s %s ms %s %s ms%s %s %s ms%s %s %s ms %s   %s',
      doc.label.padEnd(19),
      `${(doc.bytes / MIB).toFixed(2)} MiB`.padStart(9),
      String(figures.blocks).padStart(9),
      figures.firstScreen.toFixed(0).padStart(11),
      ratio(figures.firstScreen, base.firstScreen),
      figures.largestGap.toFixed(0).padStart(10),
      figures.largestGap > GAP_TARGET_MS ? '!' : ' ',
      ratio(figures.largestGap, base.largestGap),
      figures.longestWait.toFixed(0).padStart(11),
      figures.longestWait > GAP_TARGET_MS ? '!' : ' ',
      ratio(figures.longestWait, base.longestWait),
      figures.idle.toFixed(0).padStart(15),
      ratio(figures.idle, base.idle),
      figures.scrollable ? 'yes' : 'NO',
    );
  }
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
