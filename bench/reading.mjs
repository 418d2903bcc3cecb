// Reading-progress benchmark of the page, in Debian's Chromium against the
// built page (browser mode): the cost of one progress update while scrolling
// a document with 2,000 headings (progress figure, back-to-top button, the
// active section and the outline following it), against reading the reading
// area's own box once, the least a scroll handler that looks at the page
// does. Each sample scrolls by a new amount first, so nothing is left over
// from the previous one.
//
// Run from the repository root: node bench/reading.mjs

import { median, openText, settle, withPage } from './page.mjs';

const HEADINGS = 2000;
const SAMPLES = 150;

const text = Array.from(
  { length: HEADINGS },
  (_, index) => `## 第 ${index + 1} 节\n\n这一节只有一小段文字，好让目录足够长、每一节都很短，滚动时当前章节一直在变。\n`,
).join('\n');

await withPage(async (page) => {
  await openText(page, 'sections.md', text);
  await settle(page);
  const result = await page.evaluate((samples) => {
    const reader = document.getElementById('reader');
    reader.scrollTop = 0;
    // A focus event runs the same progress update as a scroll, synchronously.
    const update = () => window.dispatchEvent(new Event('focus'));
    const baseline = () => void reader.getBoundingClientRect();
    // The clock counts in tenths of a millisecond here, so each figure is
    // the time of a whole run of steps divided by their number.
    const measure = (work) => {
      const start = performance.now();
      for (let sample = 0; sample < samples; sample++) {
        reader.scrollTop += 53;
        work();
      }
      return (performance.now() - start) / samples;
    };
    update();
    const updates = [];
    const baselines = [];
    for (let run = 0; run < 9; run++) {
      reader.scrollTop = 0;
      updates.push(measure(update));
      reader.scrollTop = 0;
      baselines.push(measure(baseline));
    }
    return { updates, baselines, active: document.querySelector('#outline-items a.active')?.textContent };
  }, SAMPLES);
  const update = median(result.updates);
  const baseline = median(result.baselines);
  console.log('Ombrel reading progress, %d headings (Chromium, browser mode), median of 9 runs of %d scroll steps', HEADINGS, SAMPLES);
  console.log('active section after the last step: %s', result.active);
  console.log(
    'scroll step with a progress update: %s ms; scroll step reading the reading area\'s box: %s ms; ratio %s',
    update.toFixed(3),
    baseline.toFixed(3),
    (update / baseline).toFixed(1),
  );
});
