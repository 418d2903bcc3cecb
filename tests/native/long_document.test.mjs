// A document of the largest size the program opens, in the real window: its
// first screen shows while the rest is still being laid out, find in the
// rendered article reaches a word that only the end of the document holds
// and brings it into view, and the keys a reader scrolls with take the view
// from the start of the article to its last block. In a long code block,
// laid out a run of lines at a time, find brings a line near its end into
// view; in a long table, laid out a part at a time, find brings a row near
// its end into view, whose columns line up with the table's; and in a very
// long paragraph, laid out a run at a time, find brings a word near its end
// into view. Only behaviour is checked; how long each part takes is for
// bench/open.mjs.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { documentOfSize } from '../../bench/documents.mjs';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-long-'));

// The generated text between a start and an end of the test's own: the word
// looked for stands only in the end, which a render that never finished, or
// a find that searched only what was in place, would not have.
const WORD = 'zephyrquartz';
const HEAD = '# 长文档的开头\n\n这是第一屏的文字，读者打开文档时最先看到它。\n\n';
const TAIL = `\n\n## 尾声\n\n这一段只在全文的末尾出现：${WORD} 在此。\n\n全文到此为止。\n`;
const LIMIT = 8 * 1024 * 1024;
const body = documentOfSize(LIMIT - Buffer.byteLength(HEAD) - Buffer.byteLength(TAIL), 7);
const text = HEAD + body + TAIL;
assert.ok(Buffer.byteLength(text) <= LIMIT && Buffer.byteLength(text) > LIMIT - 64 * 1024);
assert.equal(text.split(WORD).length, 2);
const footnotes = body.match(/^\[\^n\d+\]:/gm).length;
writeFileSync(join(folder, 'long.md'), text);

// One long code block, laid out a run of lines at a time, with a word that
// only one line near its end holds.
const CODE_WORD = 'quillmarrow';
const codeLines = Array.from({ length: 40_000 }, (_, i) => `const value${i} = compute(${i}, "line ${i}");`);
codeLines.splice(39_990, 0, `const marker = "${CODE_WORD}";`);
writeFileSync(join(folder, 'code.md'), '# 长代码\n\n```js\n' + codeLines.join('\n') + '\n```\n');

// One long table, laid out a part at a time, with a word that only one row
// near its end holds.
const TABLE_WORD = 'tamarindvolt';
const tableRows = Array.from({ length: 6000 }, (_, i) => `| 第${i}行 | value ${i} | 说明文字 ${i % 97} |`);
tableRows.splice(5990, 0, `| 标记 | ${TABLE_WORD} | 在此 |`);
writeFileSync(join(folder, 'table.md'), '# 长表格\n\n| 名称 | 值 | 说明 |\n| --- | --- | --- |\n' + tableRows.join('\n') + '\n');

// One very long paragraph, laid out a run at a time, with a word that only
// its last sentences hold.
const PARAGRAPH_WORD = 'lanternmoss';
const paragraphWords = Array.from({ length: 80_000 }, (_, i) => (i % 5 ? `word${i}` : `中文句子${i}。`));
paragraphWords.splice(79_950, 0, PARAGRAPH_WORD);
writeFileSync(join(folder, 'paragraph.md'), '# 长段落\n\n' + paragraphWords.join(' ') + '\n');

// Generous waits: the whole article of 8 MiB takes a minute or more on a
// busy machine, and the page answers the harness only between its slices.
const FIRST_SCREEN_MS = 90_000;
const COMPLETE_MS = 240_000;

/** Whether the element found by `expression` lies within the reading area's view. */
const inView = (expression) => `(() => {
  const element = ${expression};
  if (!element) return false;
  const view = document.getElementById('reader').getBoundingClientRect();
  const box = element.getBoundingClientRect();
  return box.height > 0 && box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
})()`;

/**
 * Searches the open document for `word` from a fresh find bar, and waits
 * until its one match is chosen and in view; `where` names the place in the
 * waits' messages.
 */
async function findOnce(program, word, where) {
  await program.press('Escape');
  await program.press('ctrl+f');
  await program.waitFor(`document.activeElement?.id === 'find-input'`, { what: 'the find bar' });
  await program.press('ctrl+a');
  program.xdotool('type', '--delay', '30', word);
  await program.waitFor(`document.getElementById('find-count').textContent === '1 / 1'`, { what: `the word found ${where}` });
  await program.waitFor(inView(`document.querySelector('#markdown mark.search-current')`), { what: `the match ${where} in view` });
}

/** Presses `key` and waits until the reading area has stopped moving. */
async function scrollBy(program, key) {
  await program.press(key);
  let before = -1;
  for (;;) {
    // Scrolling by keys may be animated: the view has stopped when two looks agree.
    await new Promise((done) => setTimeout(done, 300));
    const top = await program.evaluate(`document.getElementById('reader').scrollTop`);
    if (top === before) return top;
    before = top;
  }
}

let program;
await run([
  ['the first screen shows the start of the document', async () => {
    program = await Program.start(binary, ['long.md'], { cwd: folder });
    await program.waitFor(inView(`[...document.querySelectorAll('#markdown > .article-box > h1')].find((h) => h.textContent === '长文档的开头')`),
      { timeout: FIRST_SCREEN_MS, what: 'the first heading in view' });
    assert.match(await program.evaluate(`document.querySelector('#markdown > .article-box > p').textContent`), /^这是第一屏的文字/);
    const busy = await program.evaluate(`document.getElementById('markdown').getAttribute('aria-busy')`);
    console.log(`     first screen shown ${busy ? 'while the rest was still laid out' : 'with the article already complete'}`);
  }],
  ['find reaches the word only the end holds and brings it into view', async () => {
    // Opened as the reader opens it, typed into while the rest may still come.
    await program.press('ctrl+f');
    await program.waitFor(`document.activeElement?.id === 'find-input'`, { what: 'the find bar' });
    program.xdotool('type', '--delay', '30', WORD);
    const early = await program.evaluate(`document.getElementById('markdown').hasAttribute('aria-busy')`);
    await program.waitFor(`!document.getElementById('markdown').hasAttribute('aria-busy')`,
      { timeout: COMPLETE_MS, what: 'the whole article' });
    // A search made before the end was in place is made again once it is,
    // and goes to the match it could not find before.
    await program.waitFor(`document.getElementById('find-count').textContent === '1 / 1'`, { what: 'the word found and chosen' });
    console.log(`     searched ${early ? 'while the rest was still laid out' : 'the complete article'}`);
    await program.waitFor(inView(`document.querySelector('#markdown mark.search-current')`), { what: 'the match in view' });
    assert.equal(await program.evaluate(`[...document.querySelectorAll('#markdown mark.search-current')].map((m) => m.textContent).join('')`), WORD);
    assert.match(await program.evaluate(`document.querySelector('#markdown mark.search-current').closest('p').textContent`), /^这一段只在全文的末尾出现/);
  }],
  ['Home and End, pressed in the article, reach its first and its last block', async () => {
    // The reader clicks into the text in view to scroll it by keys: the
    // match, or without one the first paragraph.
    const found = await program.evaluate(`document.querySelector('#markdown mark.search-current') !== null`);
    await program.click(found ? '#markdown mark.search-current' : '#markdown > .article-box > p');
    await program.waitFor(`document.activeElement?.id === 'reader'`, { what: 'the reading area focused' });
    assert.equal(await scrollBy(program, 'Home'), 0);
    await program.waitFor(inView(`document.querySelector('#markdown > .article-box > h1')`), { what: 'the first block in view' });
    const paged = await scrollBy(program, 'Page_Down');
    assert.ok(paged > 0, 'Page Down moved the view');
    await scrollBy(program, 'End');
    const end = await program.evaluate(`(() => {
      const reader = document.getElementById('reader');
      const last = document.getElementById('markdown').lastElementChild.lastElementChild;
      return {
        atEnd: reader.scrollTop + reader.clientHeight >= reader.scrollHeight - 2,
        last: last.localName + '.' + last.className,
        notes: last.querySelectorAll(':scope > ol > li').length,
        busy: document.getElementById('markdown').hasAttribute('aria-busy'),
      };
    })()`);
    assert.deepEqual(end, { atEnd: true, last: 'section.footnotes', notes: footnotes, busy: false });
    await program.waitFor(inView(`document.querySelector('#markdown > .article-box > section.footnotes > ol > li:last-child')`),
      { what: 'the last footnote in view' });
    // Above the footnotes stands the end of the text.
    assert.equal(await program.evaluate(`[...document.querySelectorAll('#markdown > .article-box > p')].at(-1).textContent`), '全文到此为止。');
  }],
  ['find brings a line near the end of a long code block into view', async () => {
    await program.call(`ovato.call('Reader.OpenRelative', 'code.md')`, { timeout: COMPLETE_MS });
    await program.waitFor(`document.querySelectorAll('#markdown pre > code > .code-run').length > 100`,
      { timeout: COMPLETE_MS, what: 'the code block in runs' });
    await findOnce(program, CODE_WORD, 'in the code');
    assert.match(await program.evaluate(`document.querySelector('#markdown mark.search-current').parentElement.textContent`), /const marker = /);
  }],
  ['find brings a row near the end of a long table into view, and the parts of the table line up', async () => {
    await program.call(`ovato.call('Reader.OpenRelative', 'table.md')`, { timeout: COMPLETE_MS });
    await program.waitFor(`document.querySelectorAll('#markdown .table-part').length === 12 && !document.getElementById('markdown').hasAttribute('aria-busy')`,
      { timeout: COMPLETE_MS, what: 'the table in parts' });
    await findOnce(program, TABLE_WORD, 'in the table');
    // Each column starts at the same place and is as wide in the table and in the part of the match.
    const columns = await program.evaluate(`(() => {
      const edges = (row) => [...row.cells].map((cell) => { const box = cell.getBoundingClientRect(); return [Math.round(box.left), Math.round(box.width)]; });
      const match = document.querySelector('#markdown mark.search-current');
      return { table: edges(document.querySelector('#markdown .parted-table > table > tbody > tr')), part: edges(match.closest('tr')), text: match.closest('tr').cells[0].textContent };
    })()`);
    assert.equal(columns.text, '标记');
    assert.equal(columns.table.length, 3);
    assert.deepEqual(columns.part, columns.table);
  }],
  ['find brings a word near the end of a very long paragraph into view', async () => {
    await program.call(`ovato.call('Reader.OpenRelative', 'paragraph.md')`, { timeout: COMPLETE_MS });
    await program.waitFor(`document.querySelectorAll('#markdown > .article-box > p > .paragraph-run').length > 10 && !document.getElementById('markdown').hasAttribute('aria-busy')`,
      { timeout: COMPLETE_MS, what: 'the paragraph in runs' });
    await findOnce(program, PARAGRAPH_WORD, 'in the paragraph');
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
