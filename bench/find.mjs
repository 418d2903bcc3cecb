// Find benchmark of the page, in Debian's Chromium against the built page
// (browser mode): one search of a 1 MB document's preview for a word with
// more than 2,000 matches (collecting the text, marking the matches up to the
// 2,000 cap, moving to the first), against a plain indexOf loop that counts
// the same word in the preview's text.
//
// Run from the repository root: node bench/find.mjs

import { markdownOfLength, median, openText, settle, withPage } from './page.mjs';

const RUNS = 9;
const WORD = 'lantern';

async function searchOnce(page) {
  return page.evaluate((word) => {
    const input = document.getElementById('find-input');
    const scope = document.getElementById('find-scope');
    // A fresh bar on an unmarked document: the search starts from nothing.
    document.getElementById('find-close').click();
    input.value = '';
    document.getElementById('find-toggle').click();
    input.value = word;
    const start = performance.now();
    // Changing the scope searches at once and moves to the first match.
    scope.dispatchEvent(new Event('change'));
    const time = performance.now() - start;
    return { time, count: document.getElementById('find-count').textContent, marks: document.querySelectorAll('#markdown mark.search-hit').length };
  }, WORD);
}

async function indexOfOnce(page) {
  return page.evaluate((word) => {
    const text = document.getElementById('markdown').textContent.toLowerCase();
    const start = performance.now();
    let count = 0;
    for (let at = text.indexOf(word); at !== -1; at = text.indexOf(word, at + word.length)) count++;
    return { time: performance.now() - start, count };
  }, WORD);
}

await withPage(async (page) => {
  const text = markdownOfLength(1_000_000, { seed: 3, word: WORD, every: 3, bytes: true });
  await openText(page, 'find.md', text);

  const searches = [];
  const loops = [];
  let found = null;
  let counted = 0;
  await searchOnce(page);
  await indexOfOnce(page);
  for (let run = 0; run < RUNS; run++) {
    found = await searchOnce(page);
    searches.push(found.time);
    const loop = await indexOfOnce(page);
    loops.push(loop.time);
    counted = loop.count;
    await settle(page);
  }
  const search = median(searches);
  const loop = median(loops);
  console.log('Ombrel find, %s MB document (Chromium, browser mode), median of %d runs', (Buffer.byteLength(text) / 1e6).toFixed(2), RUNS);
  console.log('"%s" occurs %d times in the preview; the bar shows "%s" with %d marks', WORD, counted, found.count, found.marks);
  console.log(
    'search of the preview: %s ms; plain indexOf loop over the same text: %s ms; ratio %s',
    search.toFixed(1),
    loop.toFixed(2),
    (search / loop).toFixed(1),
  );
});
