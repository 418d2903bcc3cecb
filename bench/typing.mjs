// Typing benchmark of the page's editor, in Debian's Chromium against the
// built page (browser mode), with a document of 300,000 characters in edit
// mode, and then one of 8 MiB:
//  1. from an input event of the editor (one character replaced, so the
//     document keeps its length and its 180 ms pause) to the re-rendered
//     preview (the "ombrel-render-done" mark), debounce included; the baseline is the
//     debounce plus the render's own time ("ombrel-markdown") of the same
//     runs, so the ratio shows what the input path adds;
//  2. the cost of one editor scroll event with linked scrolling on and the
//     scroll map built, against the same scroll of a textarea with an empty
//     scroll handler;
//  3. in both documents, the page work of one keystroke's preview update
//     once the pause is over: from the start of the render to the end of the
//     task that made it, the outline, progress and counts included (they
//     read the layout, so it is included too), with the number of nodes of
//     the article that were replaced. The baseline is the same keystroke
//     where the whole text must be rendered again (in the document's first
//     block), measured in the same page. Both are typed once the article is
//     complete.
//
// Run from the repository root: node bench/typing.mjs

import { documentOfSize } from './documents.mjs';
import { keystrokeScript } from './keystroke.mjs';
import { markdownOfLength, median, openText, settle, withPage } from './page.mjs';

const RUNS = 9;
const LARGE_RUNS = 3;
const LENGTH = 300_000;
const SCROLLS = 2000;

async function typeOnce(page, position) {
  return page.evaluate(
    (at) =>
      new Promise((done) => {
        const editor = document.getElementById('editor');
        let started = 0;
        const observer = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            if (entry.name !== 'ombrel-render-done' || entry.startTime < started) continue;
            observer.disconnect();
            const render = performance.getEntriesByName('ombrel-markdown', 'measure')[0].duration;
            done({ total: entry.startTime - started, render });
          }
        });
        observer.observe({ type: 'mark' });
        // The caret stays in view, as it does while typing: a caret moved
        // out of view would scroll the editor, and the first scroll after a
        // change measures the scroll map again (its cost is printed below).
        editor.scrollTop = 0;
        editor.focus({ preventScroll: true });
        // One character replaced: the document stays at its length.
        editor.setRangeText(editor.value[at] === '字' ? '文' : '字', at, at + 1, 'end');
        started = performance.now();
        editor.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: '字' }));
      }),
    position,
  );
}

/** One character of the editor replaced at `at`, and the page work of the preview update (bench/keystroke.mjs). */
async function keystrokeWork(page, at) {
  return page.evaluate(keystrokeScript(at, { focus: true }));
}

/** Where a keystroke lands in the middle of the document, inside a paragraph of text. */
async function middleOffsets(page, count) {
  return page.evaluate((wanted) => {
    const text = document.getElementById('editor').value;
    const offsets = [];
    for (let at = Math.floor(text.length / 3); offsets.length < wanted && at < text.length; at += Math.floor(text.length / (3 * wanted))) {
      // The first Chinese character after a line that starts with one: plain paragraph text.
      const line = text.lastIndexOf('\n', at) + 1;
      if (!/[\u4e00-\u9fff]/.test(text[line] ?? '')) continue;
      const end = text.indexOf('\n', line);
      offsets.push(Math.min(end === -1 ? text.length - 1 : end - 1, line + 5));
    }
    return offsets;
  }, count);
}

/** Waits until the article is complete (a whole render of a long text is progressive) and the page idle. */
async function complete(page) {
  await page.waitForFunction(() => !document.getElementById('markdown').hasAttribute('aria-busy'), null, { timeout: 600_000, polling: 200 });
  await settle(page);
}

async function typingWork(page, label, runs = RUNS) {
  const offsets = await middleOffsets(page, runs);
  const pieces = [];
  const pieceRenders = [];
  const nodes = [];
  const wholes = [];
  const wholeRenders = [];
  const wholeNodes = [];
  await keystrokeWork(page, offsets[0]);
  await complete(page);
  for (let run = 0; run < runs; run++) {
    const piece = await keystrokeWork(page, offsets[run]);
    pieces.push(piece.work);
    pieceRenders.push(piece.render);
    nodes.push(piece.nodes);
    await complete(page);
    // The same keystroke in the first block: the whole text is rendered again.
    const whole = await keystrokeWork(page, 6);
    wholes.push(whole.work);
    wholeRenders.push(whole.render);
    wholeNodes.push(whole.nodes);
    await complete(page);
  }
  const piece = median(pieces);
  const whole = median(wholes);
  console.log(
    '%s: one keystroke\'s preview update %s ms of page work (render %s ms; median of %d, %d article nodes replaced); whole render %s ms (render %s ms, %d nodes replaced); ratio %s',
    label,
    piece.toFixed(1),
    median(pieceRenders).toFixed(1),
    runs,
    median(nodes),
    whole.toFixed(1),
    median(wholeRenders).toFixed(1),
    median(wholeNodes),
    (piece / whole).toFixed(3),
  );
}

async function scrollCost(page) {
  return page.evaluate((count) => {
    const editor = document.getElementById('editor');
    const end = editor.scrollHeight - editor.clientHeight;
    const offsets = Array.from({ length: count }, (_, i) => Math.round(((i * 7919) % count) / count * end));
    // One event first builds the map; the measured events only use it.
    const buildStart = performance.now();
    editor.scrollTop = end / 2;
    editor.dispatchEvent(new Event('scroll'));
    const build = performance.now() - buildStart;

    const time = (target) => {
      const start = performance.now();
      for (const offset of offsets) {
        target.scrollTop = offset;
        target.dispatchEvent(new Event('scroll'));
      }
      return ((performance.now() - start) / count) * 1000;
    };

    // The baseline: a textarea of the same text and size whose scroll handler does nothing.
    const plain = editor.cloneNode();
    plain.value = editor.value;
    plain.style.cssText = `position: fixed; left: 0; top: 0; width: ${editor.offsetWidth}px; height: ${editor.offsetHeight}px; visibility: hidden;`;
    document.body.append(plain);
    plain.addEventListener('scroll', () => {}, { passive: true });

    const linked = [];
    const empty = [];
    for (let round = 0; round < 5; round++) {
      linked.push(time(editor));
      empty.push(time(plain));
    }
    plain.remove();
    const middle = (values) => values.sort((a, b) => a - b)[values.length >> 1];
    return { build, linked: middle(linked), empty: middle(empty) };
  }, SCROLLS);
}

await withPage(async (page) => {
  const text = markdownOfLength(LENGTH, { seed: 5 });
  await openText(page, 'typing.md', text);
  await page.click('#edit-toggle');
  await settle(page);

  console.log('Ombrel editor, %d-character document in edit mode (Chromium, browser mode)', LENGTH);
  const totals = [];
  const renders = [];
  await typeOnce(page, 100);
  await settle(page);
  for (let run = 0; run < RUNS; run++) {
    const { total, render } = await typeOnce(page, 200 + run * 97);
    totals.push(total);
    renders.push(render);
    await settle(page);
  }
  const total = median(totals);
  const render = median(renders);
  const delay = (await page.evaluate(() => document.getElementById('editor').value.length)) > 300_000 ? 500 : 180;
  console.log(
    'input event to re-rendered preview: median %s ms of %d; baseline debounce %d ms + render %s ms = %s ms; ratio %s',
    total.toFixed(1),
    RUNS,
    delay,
    render.toFixed(1),
    (delay + render).toFixed(1),
    (total / (delay + render)).toFixed(2),
  );

  await typingWork(page, `${LENGTH}-character document`);

  const scroll = await scrollCost(page);
  console.log(
    'one editor scroll event with linked scrolling (map built in %s ms): %s µs; empty scroll handler: %s µs; ratio %s',
    scroll.build.toFixed(1),
    scroll.linked.toFixed(1),
    scroll.empty.toFixed(1),
    (scroll.linked / scroll.empty).toFixed(2),
  );

  const large = documentOfSize(8 * 1024 * 1024 - 16, 13);
  // The typed-in document has unsaved edits: the page asks before it opens another.
  page.on('dialog', (dialog) => void dialog.accept());
  await openText(page, 'large.md', large);
  await page.waitForFunction((length) => document.getElementById('editor').value.length === length, large.length, { timeout: 600_000, polling: 500 });
  await settle(page);
  if (!(await page.evaluate(() => document.documentElement.classList.contains('is-editing')))) await page.click('#edit-toggle');
  // A keystroke made while the article is still being put in place waits
  // for it; what is measured is typing in the complete article.
  await complete(page);
  // Fewer runs here: each whole render of the baseline takes seconds.
  await typingWork(page, `8 MiB document (${(Buffer.byteLength(large) / 1e6).toFixed(2)} MB)`, LARGE_RUNS);
});
