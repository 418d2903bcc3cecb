// Typing benchmark of the page's editor, in Debian's Chromium against the
// built page (browser mode), with a document of 300,000 characters in edit
// mode:
//  1. from an input event of the editor (one character replaced, so the
//     document keeps its length and its 180 ms pause) to the re-rendered
//     preview (the "ombrel-render-done" mark), debounce included; the baseline is the
//     debounce plus the render's own time ("ombrel-markdown") of the same
//     runs, so the ratio shows what the input path adds;
//  2. the cost of one editor scroll event with linked scrolling on and the
//     scroll map built, against the same scroll of a textarea with an empty
//     scroll handler.
//
// Run from the repository root: node bench/typing.mjs

import { markdownOfLength, median, openText, settle, withPage } from './page.mjs';

const RUNS = 9;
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

  const scroll = await scrollCost(page);
  console.log(
    'one editor scroll event with linked scrolling (map built in %s ms): %s µs; empty scroll handler: %s µs; ratio %s',
    scroll.build.toFixed(1),
    scroll.linked.toFixed(1),
    scroll.empty.toFixed(1),
    (scroll.linked / scroll.empty).toFixed(2),
  );
});
