// The real program exports what its page shows to PDF: the save dialog is
// answered as a user would, and the written file is read back with
// poppler's tools: A4 upright and turned, the text (Chinese included)
// extractable, every font embedded and the document's image present. A
// second export while the first waits for its dialog is refused, and
// printing opens the system's print dialog over the window.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, png, run } from './harness.mjs';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-export-'));
const out = mkdtempSync(join(tmpdir(), 'ombrel-export-out-'));
writeFileSync(join(folder, 'figure.png'), png(120, 80));
const columns = Array.from({ length: 12 }, (_, i) => `第${i + 1}列标题`);
writeFileSync(join(folder, 'report.md'), [
  '# 季度报告：导出检查',
  '',
  // Near the top: until the page prints a copy of the whole article, only
  // what its scrolling view shows reaches the paper.
  '![示例图片](figure.png)',
  '',
  '正文第一段，带有一个[示例网站](https://example.com/ombrel-export)。',
  '',
  `| ${columns.join(' | ')} |`,
  `| ${columns.map(() => '---').join(' | ')} |`,
  `| ${columns.map((_, i) => `单元格${i + 1}内容较长`).join(' | ')} |`,
  '',
  '```js',
  'const exportedAnswer = 42;',
  '```',
  '',
  '```mermaid',
  'graph LR',
  '  A[Start] --> B[Finish]',
  '```',
  '',
  '$$',
  'E = mc^2',
  '$$',
  '',
].join('\n'));

const poppler = (tool, ...args) => execFileSync(tool, args, { encoding: 'utf8' });
// Sizes in points, rounded as paper sizes are named.
function pageSizes(file) {
  const info = poppler('pdfinfo', '-f', '1', '-l', '999', file);
  return [...info.matchAll(/Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/g)].map((m) => [Math.round(+m[1]), Math.round(+m[2])]);
}
// pdftotext gives some CJK characters as the Kangxi radicals that share
// their glyph (⽂ for 文); compatibility normalisation undoes that. Blanks
// are dropped, since cells and lines wrap where the paper ends.
const text = (file) => poppler('pdftotext', '-enc', 'UTF-8', file, '-').normalize('NFKC').replace(/\s+/g, '');
const leftovers = () => readdirSync(out).filter((name) => name.startsWith('.ombrel-pdf-'));

let program;
const exported = {};

async function exportTo(name, landscape) {
  const target = join(out, name);
  const slot = `__export_${landscape}`;
  await program.evaluate(`window.${slot} = null; ovato.call('Reader.ExportPDF', 'report.md', ${landscape})
    .then((v) => { window.${slot} = { ok: true, v }; }, (e) => { window.${slot} = { ok: false, e: String(e.message || e) }; }), 0`);
  await program.answerSaveDialog('导出 PDF', target);
  const outcome = await program.waitFor(`window.${slot}`, { timeout: 90000, what: 'the export' });
  assert.ok(outcome.ok, outcome.e);
  return outcome.v;
}

// Waits for the page's toast that names the written file.
async function exportedToast(target) {
  const expected = `PDF 已导出：${target}`;
  await program.waitFor(`document.getElementById('toast').textContent === ${JSON.stringify(expected)}`,
    { timeout: 90000, what: 'the exported toast' }).catch(async (e) => {
      const shown = await program.evaluate(`document.getElementById('toast').textContent`);
      throw new Error(`${e.message}; the toast says "${shown}"; written: ${readdirSync(out).join(', ')}`);
    });
}

function checkPdf(file) {
  const all = text(file);
  for (const expected of ['季度报告：导出检查', '正文第一段，带有一个示例网站。', '第1列', '单元格1', 'exportedAnswer', 'Start', 'Finish'])
    assert.ok(all.includes(expected.normalize('NFKC')), `"${expected}" in the text of ${file}:\n${all}`);
  const fonts = poppler('pdffonts', file).split('\n').slice(2).filter(Boolean);
  assert.ok(fonts.length > 0);
  // name, type…, then the emb, sub and uni columns.
  for (const row of fonts) assert.match(row, /\s(yes)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$/, `an embedded font: ${row}`);
  const images = poppler('pdfimages', '-list', file).split('\n').slice(2).filter(Boolean)
    .map((row) => row.trim().split(/\s+/));
  assert.ok(images.some((columns) => columns[3] === '120' && columns[4] === '80'), `the 120 × 80 image:\n${images.join('\n')}`);
}

await run([
  ['the document is rendered with its rich parts', async () => {
    program = await Program.start(binary, [join(folder, 'report.md')]);
    await program.waitFor(`document.querySelector('#markdown h1')`, { what: 'the rendered heading' });
    await program.waitFor(`document.querySelector('pre > code.hljs .hljs-keyword')`, { what: 'highlighted code' });
    await program.waitFor(`(() => {
      const image = document.querySelector('.mermaid-block .mermaid-image');
      return image && image.complete && image.naturalWidth > 0;
    })()`, { timeout: 30000, what: 'the drawn diagram' });
    await program.waitFor(`document.querySelector('#markdown .katex-display')`, { what: 'the typeset formula' });
    await program.waitFor(`(() => {
      const image = document.querySelector('#markdown img[alt="示例图片"]');
      return image && image.complete && image.naturalWidth === 120;
    })()`, { what: 'the local image' });
  }],
  ['a portrait export writes an A4 PDF with the text, fonts and image', async () => {
    const written = await exportTo('portrait.pdf', false);
    assert.equal(written, join(out, 'portrait.pdf'));
    exported.portrait = written;
    const sizes = pageSizes(written);
    assert.ok(sizes.length >= 1);
    for (const size of sizes) assert.deepEqual(size, [595, 842]);
    checkPdf(written);
    assert.equal(statSync(written).mode & 0o777, 0o600);
    assert.deepEqual(leftovers(), []);
  }],
  ['a landscape export turns the same paper', async () => {
    // Typed without an extension: ".pdf" is added.
    const written = await exportTo('landscape', true);
    assert.equal(written, join(out, 'landscape.pdf'));
    const sizes = pageSizes(written);
    assert.ok(sizes.length >= 1);
    for (const size of sizes) assert.deepEqual(size, [842, 595]);
    checkPdf(written);
    assert.deepEqual(leftovers(), []);
  }],
  ['a second export while the first waits for its file is refused, with one dialog', async () => {
    await program.evaluate(`window.__first = null; ovato.call('Reader.ExportPDF', 'report.md', false)
      .then((v) => { window.__first = { ok: true, v }; }, (e) => { window.__first = { ok: false, e: String(e.message || e) }; }), 0`);
    for (let i = 0; i < 150 && program.windowsTitled('导出 PDF').length === 0; i++) await sleep(100);
    // The toolkit maps the dialog's windows one after the other.
    await sleep(2500);
    const dialogs = program.windowsTitled('导出 PDF');
    assert.ok(dialogs.length > 0);
    await assert.rejects(program.call(`ovato.call('Reader.ExportPDF', 'report.md', true)`),
      { message: '正在导出 PDF，请等当前导出完成后再试' });
    await sleep(500);
    assert.deepEqual(program.windowsTitled('导出 PDF'), dialogs);
    await program.answerSaveDialog('导出 PDF', join(out, 'again.pdf'));
    const first = await program.waitFor('window.__first', { timeout: 90000, what: 'the first export' });
    assert.ok(first.ok, first.e);
    assert.equal(first.v, join(out, 'again.pdf'));
    assert.deepEqual(pageSizes(first.v).every(([w, h]) => w === 595 && h === 842), true);
    assert.deepEqual(leftovers(), []);
  }],
  ['exporting from the file menu prints the page’s copy, without the view’s controls', async () => {
    await program.evaluate(`document.getElementById('export-pdf').click(), 0`);
    await program.waitFor(`document.querySelector('dialog.export-dialog[open]')`, { timeout: 30000, what: 'the export dialog' });
    const before = program.windowsTitled('导出 PDF');
    await program.evaluate(`document.querySelector('dialog.export-dialog input[value="landscape"]').click(),
      document.querySelector('dialog.export-dialog button[value="export"]').click(), 0`);
    const target = join(out, 'from-menu.pdf');
    await program.answerSaveDialog('导出 PDF', target, { before, timeout: 30000 });
    await exportedToast(target);
    for (const size of pageSizes(target)) assert.deepEqual(size, [842, 595]);
    checkPdf(target);
    const all = text(target);
    // The code block's wrap button, the diagram's folded source and its
    // summary belong to the view, not to the paper.
    for (const unwanted of ['换行', 'Mermaid源码', 'graphLR', 'A[Start]'])
      assert.ok(!all.includes(unwanted), `"${unwanted}" is not in the text of the menu's export:\n${all}`);
    assert.deepEqual(leftovers(), []);
  }],
  ['printing opens the print dialog over the window and writes nothing', async () => {
    const visible = () => program.xdotool('search', '--onlyvisible', '--pid', program.child.pid, '--name', '.')
      .split('\n').filter(Boolean);
    const before = visible();
    // The page waits while the print dialog is open, so the outcome is
    // parked and read once the dialog is closed.
    await program.evaluate(`window.__print = null; ovato.call('Reader.PrintDocument')
      .then((v) => { window.__print = { ok: true, v }; }, (e) => { window.__print = { ok: false, e: String(e.message || e) }; }), 0`);
    let dialog;
    for (let i = 0; i < 150 && !dialog; i++) {
      await sleep(100);
      dialog = visible().find((id) => !before.includes(id));
    }
    assert.ok(dialog, 'a print dialog opened');
    await sleep(300);
    program.xdotool('windowfocus', '--sync', dialog);
    program.xdotool('key', 'Escape');
    const outcome = await program.waitFor('window.__print', { what: 'the print call' });
    assert.deepEqual(outcome, { ok: true, v: null });
    assert.deepEqual(readdirSync(out).sort(), ['again.pdf', 'from-menu.pdf', 'landscape.pdf', 'portrait.pdf']);
  }],
  ['a document with missing images asks first, then exports with what stands in their place', async () => {
    await program.stop();
    // One missing image near the top fails in the view and shows its
    // placeholder there, which the copy keeps; one far below is never loaded
    // by the view, fails in the copy and is replaced by a line naming it.
    const filler = Array.from({ length: 400 }, (_, i) => `填充段落 ${i + 1}。`).join('\n\n');
    writeFileSync(join(folder, 'missing.md'),
      `# 缺图文档\n\n![封面](near.png)\n\n${filler}\n\n![季度图表](nowhere.png)\n\n结尾段落。\n`);
    program = await Program.start(binary, [join(folder, 'missing.md')]);
    await program.waitFor(`document.querySelector('#markdown h1')`, { what: 'the rendered heading' });
    await program.waitFor(`document.querySelector('#markdown .image-placeholder')`, { what: 'the view\'s placeholder for the top image' });
    // The question is the engine's own script dialog over the page. The
    // page's question is noted on its way there; while the dialog is open
    // the page runs no script, so it is answered blind: Return takes its
    // default button, which goes on.
    await program.evaluate(`window.__asked = null; window.confirm = ((ask) => (question) => {
      window.__asked = question; return ask.call(window, question); })(window.confirm), 0`);
    await program.evaluate(`document.getElementById('export-pdf').click(), 0`);
    await sleep(4000);
    await program.press('Return');
    await program.waitFor(`document.querySelector('dialog.export-dialog[open]')`, { timeout: 30000, what: 'the export dialog' });
    const before = program.windowsTitled('导出 PDF');
    await program.evaluate(`document.querySelector('dialog.export-dialog button[value="export"]').click(), 0`);
    const target = join(out, 'missing.pdf');
    await program.answerSaveDialog('导出 PDF', target, { before, timeout: 30000 });
    await exportedToast(target);
    assert.equal(await program.evaluate('window.__asked'), '部分图片未能加载，导出将保留缺图说明。是否继续？');
    const all = text(target);
    assert.ok(all.includes('封面图片无法加载：near.png'.normalize('NFKC')), all);
    assert.ok(all.includes('图片未加载：季度图表'.normalize('NFKC')), all);
    assert.ok(all.includes('结尾段落。'.normalize('NFKC')), all);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
  rmSync(out, { recursive: true, force: true });
});
