// PDF export benchmark of the real program: a generated Markdown document
// of 3 MB is opened in the desktop window (WebKitGTK, under an X server of
// the harness's own) and exported to PDF from the file menu, through the
// page's print copy, the export dialog and the save dialog. Run from
// the repository root:
//
//   node --experimental-websocket bench/export.mjs build/src/ombrel
//
// The figure is the growth of the program's own peak resident memory (the
// back end and the window's toolkit, not the page's process) from just
// before the export until the file is written, read from /proc: the peak
// is reset through clear_refs before the export starts. The baseline is
// the size of the PDF written in the same run, since the back end holds
// the whole PDF once; the target is at most that size plus 32 MiB. The
// time of the export, dialog included, is printed beside it.

import { readFileSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program } from '../tests/native/harness.mjs';
import { documentOfSize } from './documents.mjs';

const binary = resolve(process.argv[2] ?? 'build/src/ombrel');
const MiB = 1024 * 1024;
const SIZE = 3 * 1000 * 1000;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Evaluates in the page, waiting for as long as the page is busy. */
async function patiently(program, expression) {
  for (;;) {
    try {
      return await program.evaluate(expression);
    } catch (error) {
      if (!/no answer within/.test(error.message)) throw error;
    }
  }
}

const TITLE = '导出 PDF';

/** A figure of /proc/<pid>/status in bytes, such as VmRSS or VmHWM. */
function memory(pid, field) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(status)[1]) * 1024;
}

const folder = mkdtempSync(join(tmpdir(), 'ombrel-bench-export-'));
const text = documentOfSize(SIZE, 31);
writeFileSync(join(folder, 'long.md'), text);
const target = join(folder, 'long.pdf');

let program;
try {
  program = await Program.start(binary, [join(folder, 'long.md')]);
  // Rendered: the last block is in the page and the page answers again.
  while (!(await patiently(program, `document.querySelector('#markdown')?.childElementCount > 100`))) await sleep(1000);
  for (let settled = 0; settled < 3;) {
    const before = Date.now();
    await patiently(program, '0');
    settled = Date.now() - before < 200 ? settled + 1 : 0;
    await sleep(1000);
  }
  const pid = program.child.pid;
  const resident = memory(pid, 'VmRSS');
  // Resets the peak to the present resident size.
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
  const started = Date.now();
  // As a user exports: the file menu's button, which prepares the page's
  // print copy of the whole document, then the export dialog's button. A
  // question about missing images is answered yes.
  await program.evaluate(`window.confirm = () => true; document.getElementById('export-pdf').click(), 0`);
  for (let waited = 0; !(await patiently(program, `!!document.querySelector('dialog.export-dialog[open]')`)); waited += 500) {
    if (waited % 10000 === 0) console.log('waiting for the export dialog; toast:', await patiently(program, `document.getElementById('toast').textContent + ' ' + document.getElementById('export-pdf').disabled`));
    await sleep(500);
  }
  const before = program.windowsTitled(TITLE);
  await program.evaluate(`document.querySelector('dialog.export-dialog button[value="export"]').click(), 0`);
  await program.answerSaveDialog(TITLE, target, { before, timeout: 60000 });
  const done = JSON.stringify(`PDF 已导出：${target}`);
  // Printing a long document takes minutes on a busy machine, but not for ever.
  const deadline = Date.now() + 15 * 60 * 1000;
  for (let toast = ''; toast !== JSON.parse(done);) {
    if (Date.now() > deadline) throw new Error(`no export after 15 minutes; the toast reads "${toast}"`);
    await sleep(500);
    toast = (await patiently(program, `document.getElementById('toast').textContent`)) ?? '';
    if (toast && toast !== JSON.parse(done) && !toast.startsWith('正在准备')) throw new Error(`the export failed: ${toast}`);
  }
  const seconds = (Date.now() - started) / 1000;
  const growth = memory(pid, 'VmHWM') - resident;
  const pdf = statSync(target).size;
  console.log('Ombrel PDF export of a %s MB document in the desktop program (WebKitGTK)', (Buffer.byteLength(text) / 1e6).toFixed(1));
  console.log('PDF size   peak memory growth   growth / PDF size   target (PDF + 32 MiB)   export time');
  console.log('%s MiB %s MiB %s %s MiB %s s%s',
    (pdf / MiB).toFixed(1).padStart(5),
    (growth / MiB).toFixed(1).padStart(17),
    (growth / pdf).toFixed(2).padStart(19),
    ((pdf + 32 * MiB) / MiB).toFixed(1).padStart(19),
    seconds.toFixed(1).padStart(12),
    growth <= pdf + 32 * MiB ? '' : '   over the target');
} catch (error) {
  console.error(error.message);
  if (program) console.error(program.output.slice(-4000));
  process.exitCode = 1;
} finally {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
}
