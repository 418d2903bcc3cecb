// Print preparation benchmark of the page, in Debian's Chromium against the
// built page (browser mode): printing the 300 KB benchmark document, from
// the print button to the moment the page would open the print dialog. The
// page must stay responsive meanwhile: it prints the longest task that
// blocked the page during the preparation (target: at most 200 ms), the
// whole preparation time, and as a baseline measured in the same page a
// plain deep clone of the rendered article, with the ratio of the longest
// task to it.
//
// Run from the repository root: node bench/print.mjs

import { documentOfSize } from './documents.mjs';
import { median, openText, settle, withPage } from './page.mjs';

const RUNS = 5;
const TARGET_MS = 200;

async function prepareOnce(page) {
  return page.evaluate(
    () =>
      new Promise((done) => {
        const tasks = [];
        const observer = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) tasks.push(entry.duration);
        });
        observer.observe({ type: 'longtask' });
        // The print dialog is where preparation ends; it is not opened here.
        window.print = () => {
          const end = performance.now();
          // Long tasks are reported after they end; one more turn collects the last.
          setTimeout(() => {
            observer.disconnect();
            done({ total: end - start, longest: Math.max(0, ...tasks), count: tasks.length });
          }, 100);
        };
        const start = performance.now();
        document.getElementById('print-document').click();
      }),
  );
}

async function cloneOnce(page) {
  return page.evaluate(() => {
    const article = document.getElementById('markdown');
    const start = performance.now();
    const clone = article.cloneNode(true);
    const time = performance.now() - start;
    return { time, elements: clone.getElementsByTagName('*').length };
  });
}

await withPage(async (page) => {
  const text = documentOfSize(300 * 1024, 17);
  await openText(page, 'print.md', text);
  await prepareOnce(page);
  await settle(page);

  const longest = [];
  const totals = [];
  const clones = [];
  let elements = 0;
  for (let run = 0; run < RUNS; run++) {
    const result = await prepareOnce(page);
    longest.push(result.longest);
    totals.push(result.total);
    await settle(page);
    const clone = await cloneOnce(page);
    clones.push(clone.time);
    elements = clone.elements;
    await settle(page);
  }
  const worst = Math.max(...longest);
  const clone = median(clones);
  console.log('Ombrel print preparation, %s KB document with %d elements (Chromium, browser mode), %d runs',
    (Buffer.byteLength(text) / 1024).toFixed(0), elements, RUNS);
  console.log('longest blocking task during preparation: median %s ms, worst %s ms (target at most %d ms; 0 means none over 50 ms)',
    median(longest).toFixed(1), worst.toFixed(1), TARGET_MS);
  console.log('whole preparation, button to print dialog: median %s ms', median(totals).toFixed(1));
  console.log('baseline, plain deep clone of the article: median %s ms; ratio of the longest task to it %s',
    clone.toFixed(1), (median(longest) / Math.max(clone, 0.1)).toFixed(1));
  console.log(worst <= TARGET_MS ? 'within target' : 'OVER TARGET');
});
