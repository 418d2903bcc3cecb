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
// Run from the repository root: node bench/render.mjs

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

async function main() {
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
