// Rendering benchmark of the reader page, run in Debian's Chromium against
// the built page (browser mode). For mixed Markdown documents of about 1 MB
// and 3 MB it prints the full render time (the "ombrel-markdown" measure, up
// to the "ombrel-render-done" mark) and a floor measured in the same page:
// marked.parse of the same text plus assigning the HTML to a detached
// element's innerHTML. The target is a ratio of at most 2.5. Under each it
// prints, as a diagnostic, the median time of each phase of the render. For
// an 8 MiB document it prints the render time and the longest task that
// blocked the page while it was opened.
//
// First, for generated documents of 10 KiB, 300 KB, 2 MiB and 8 MiB, it
// prints the first screen (from the file's pick to the first frame that shows
// article text filling the view), its ratio to the 10 KiB document's first
// screen, the time until the article is complete, and the largest gap of a
// 16 ms timer in the page after the first screen (and over the whole opening).
//
// Run from the repository root: node bench/render.mjs [--first-screen]
// (--first-screen: only the first-screen figures). OMBREL_PAGE_DIST=folder
// measures another build of the page.

import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { documentOfSize } from './documents.mjs';
import { withPage } from './page.mjs';

const repository = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const frontend = join(repository, 'frontend');

const RUNS = 7;

// ---------------------------------------------------------------- page

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Picks `text` as the file `name`, as the open button does in browser mode, and waits for its render. */
async function pick(page, name, text) {
  const before = await page.evaluate(() => performance.getEntriesByName('ombrel-markdown', 'measure')[0]?.startTime ?? -1);
  await page.evaluate(
    ([fileName, value]) => {
      const input = document.getElementById('file-input');
      const transfer = new DataTransfer();
      transfer.items.add(new File([value ?? window.__benchText], fileName, { type: 'text/markdown' }));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change'));
    },
    [name, text],
  );
  await page.waitForFunction(
    (previous) => {
      const entry = performance.getEntriesByName('ombrel-markdown', 'measure')[0];
      return entry !== undefined && entry.startTime !== previous;
    },
    before,
    { timeout: 300_000, polling: 100 },
  );
}

/**
 * Opens the text held in the page as a picked file and returns the render
 * time of that opening. A small other document is opened first: the page
 * renders again only what changed, and the same text picked again would
 * change nothing.
 */
async function renderOnce(page, name) {
  await pick(page, 'interlude.md', '# interlude\n');
  await settle(page);
  await pick(page, name);
  const phases = await page.evaluate((names) => names.map((name) => performance.getEntriesByName(name, 'measure')[0]?.duration ?? NaN), PHASE_MEASURES);
  await settle(page);
  return { duration: phases[phases.length - 1], phases };
}

// The render's own measures, each from its start: where the time of a
// render goes, printed beside the figures as a diagnostic.
const PHASE_MEASURES = ['ombrel-lex', 'ombrel-html', 'ombrel-sanitize', 'ombrel-parse-dom', 'ombrel-markdown'];
const PHASE_NAMES = ['lex', 'html', 'sanitize', 'post-process and DOM', 'rest'];

/** The median time of each phase of the renders, from their cumulative measures. */
function phaseLine(renders) {
  return PHASE_NAMES.map((name, i) => {
    const spans = renders.map(({ phases }) => phases[i] - (i === 0 ? 0 : phases[i - 1]));
    return `${name} ${median(spans).toFixed(0)}`;
  }).join(', ');
}

/** Waits until the page has been idle for a moment. */
function settle(page) {
  return page.evaluate(() => new Promise((done) => setTimeout(() => requestIdleCallback(() => done(), { timeout: 5000 }), 300)));
}

async function floorOnce(page) {
  return page.evaluate(async () => {
    const { marked } = await import('/bench/marked.js');
    const text = window.__benchText;
    const start = performance.now();
    const html = marked.parse(text);
    const element = document.createElement('div');
    element.innerHTML = html;
    return performance.now() - start;
  });
}

async function longestTask(page, name) {
  await page.evaluate(() => {
    window.__longest = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longest = Math.max(window.__longest, entry.duration);
    }).observe({ type: 'longtask' });
  });
  const { duration: render } = await renderOnce(page, name);
  await page.evaluate(() => new Promise((done) => setTimeout(done, 1500)));
  return { render, longest: await page.evaluate(() => window.__longest) };
}

/**
 * Opens the text held in the page as a picked file and measures the first
 * screen, the complete article and the largest gaps of a 16 ms timer.
 */
async function firstScreenOnce(page, name) {
  // A short other document in between, so that the text is opened afresh and not found unchanged.
  await page.evaluate(() => {
    const input = document.getElementById('file-input');
    const transfer = new DataTransfer();
    transfer.items.add(new File(['# Between\n\nA short document.\n'], 'between.md', { type: 'text/markdown' }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change'));
  });
  await page.waitForFunction(() => document.getElementById('markdown').textContent.includes('A short document.'), null, { polling: 50 });
  await settle(page);
  const before = await page.evaluate(() => performance.getEntriesByName('ombrel-markdown', 'measure')[0]?.startTime ?? -1);
  await page.evaluate((fileName) => {
    const reader = document.getElementById('reader');
    const article = document.getElementById('markdown');
    const figures = { start: performance.now(), firstScreen: -1, gaps: [] };
    window.__figures = figures;
    let last = performance.now();
    window.__gapTimer = setInterval(() => {
      const now = performance.now();
      figures.gaps.push([now, now - last]);
      last = now;
    }, 16);
    // The first frame in which the article's text fills the view (or all of it is in).
    const frame = () => {
      const shown = article.firstElementChild !== null && document.getElementById('md-between') === null;
      const full = article.getBoundingClientRect().bottom >= reader.getBoundingClientRect().bottom || !article.hasAttribute('aria-busy');
      if (shown && full) figures.firstScreen = performance.now();
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const input = document.getElementById('file-input');
    const transfer = new DataTransfer();
    transfer.items.add(new File([window.__benchText], fileName, { type: 'text/markdown' }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change'));
  }, name);
  await page.waitForFunction(
    (previous) => {
      const entry = performance.getEntriesByName('ombrel-markdown', 'measure')[0];
      // A progressive render marks the article busy until it is complete.
      const busy = document.getElementById('markdown').hasAttribute('aria-busy');
      return entry !== undefined && entry.startTime !== previous && window.__figures.firstScreen >= 0 && !busy;
    },
    before,
    { timeout: 600_000, polling: 200 },
  );
  await page.evaluate(() => new Promise((done) => setTimeout(done, 1000)));
  return page.evaluate(() => {
    clearInterval(window.__gapTimer);
    const { start, firstScreen, gaps } = window.__figures;
    const measure = performance.getEntriesByName('ombrel-markdown', 'measure')[0];
    const complete = measure.startTime + measure.duration - start;
    const largest = (from) => gaps.filter(([at, gap]) => at - gap >= from).reduce((most, [, gap]) => Math.max(most, gap), 0);
    return { firstScreen: firstScreen - start, complete, gapAfter: largest(firstScreen), gapAll: largest(start) };
  });
}

async function firstScreens(page) {
  console.log('First screen of generated documents, median of 3 after one warm-up (Chromium, browser mode)');
  console.log('document    size      first screen   ratio to 10 KiB   complete     largest 16 ms timer gap after first screen / whole opening');
  let small = 0;
  for (const [label, bytes, seed] of [['10 KiB', 10 * 1024, 3], ['300 KB', 300_000, 5], ['2 MiB', 2 * 1024 * 1024, 9], ['8 MiB', 8 * 1024 * 1024 - 16, 13]]) {
    const text = documentOfSize(bytes, seed);
    await page.evaluate((value) => (window.__benchText = value), text);
    const runs = bytes > 3_000_000 ? 1 : 3;
    if (bytes <= 3_000_000) await firstScreenOnce(page, 'warm.md');
    const figures = [];
    for (let run = 0; run < runs; run++) {
      figures.push(await firstScreenOnce(page, `first-${run}.md`));
      await settle(page);
    }
    const first = median(figures.map((each) => each.firstScreen));
    if (small === 0) small = first;
    console.log(
      '%s  %s MB  %s ms      %s×          %s ms   %s ms / %s ms',
      label.padEnd(10),
      (Buffer.byteLength(text) / 1e6).toFixed(2).padStart(5),
      first.toFixed(0).padStart(8),
      (first / small).toFixed(2).padStart(6),
      median(figures.map((each) => each.complete)).toFixed(0).padStart(7),
      median(figures.map((each) => each.gapAfter)).toFixed(0).padStart(6),
      median(figures.map((each) => each.gapAll)).toFixed(0),
    );
  }
}

async function main() {
  if (process.argv.includes('--first-screen')) {
    await withPage(firstScreens);
    return;
  }
  await withPage(firstScreens);
  const marked = join(frontend, 'node_modules', 'marked', 'lib', 'marked.esm.js');
  await withPage(async (page) => {
    console.log('Ombrel page rendering, median of %d runs after one warm-up (Chromium, browser mode)', RUNS);
    console.log('document         size   full render   floor (parse + innerHTML)   ratio');
    for (const [label, bytes, seed] of [['mixed 1 MB', 1_000_000, 7], ['mixed 3 MB', 3_000_000, 11]]) {
      const text = documentOfSize(bytes, seed);
      await page.evaluate((value) => (window.__benchText = value), text);
      const renders = [];
      const floor = [];
      await renderOnce(page, 'bench.md');
      await floorOnce(page);
      for (let run = 0; run < RUNS; run++) {
        renders.push(await renderOnce(page, 'bench.md'));
        floor.push(await floorOnce(page));
      }
      const full = renders.map(({ duration }) => duration);
      const fullMs = median(full);
      const floorMs = median(floor);
      console.log(
        '%s  %s MB  %s ms  %s ms                  %s',
        label.padEnd(14),
        (Buffer.byteLength(text) / 1e6).toFixed(2),
        fullMs.toFixed(0).padStart(8),
        floorMs.toFixed(0).padStart(8),
        (fullMs / floorMs).toFixed(2),
      );
      console.log('  phases (median ms): %s', phaseLine(renders));
    }

    const large = documentOfSize(8_388_608 - 16, 13);
    await page.evaluate((value) => (window.__benchText = value), large);
    const { render, longest } = await longestTask(page, 'large.md');
    console.log(
      '8 MiB document (%s MB): render %s ms; longest blocking task while opening %s ms',
      (Buffer.byteLength(large) / 1e6).toFixed(2),
      render.toFixed(0),
      longest.toFixed(0),
    );
  }, { '/bench/marked.js': marked });
}

await main();
