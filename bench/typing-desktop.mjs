// Typing benchmark of the desktop program (WebKitGTK, under an X server of
// the harness's own): the page work of one keystroke's preview update, once
// the pause after typing is over, in a generated document of 8 MiB in edit
// mode, beside the same in one of 300,000 characters, measured in the same
// run (the baseline). The work runs from the start of the render to the end
// of the task that made it, with the number of the article's nodes it
// replaced (in the article and in its boxes). Each keystroke replaces one
// Chinese character of a paragraph a third of the way or further into the
// document, so that the text keeps its length. bench/typing.mjs measures
// the same in Chromium, where the 8 MiB page does not survive.
//
// Run from the repository root:
//
//   node --experimental-websocket bench/typing-desktop.mjs build/src/ombrel

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program } from '../tests/native/harness.mjs';
import { documentOfSize } from './documents.mjs';
import { keystrokeScript } from './keystroke.mjs';
import { median } from './page.mjs';

const binary = resolve(process.argv[2] ?? 'build/src/ombrel');
const RUNS = 7;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** One keystroke at a share `at` of the text, and the page work of the preview update it leads to. */
async function keystroke(program, at) {
  await program.evaluate(`(() => {
    window.__keystroke = null;
    const text = document.getElementById('editor').value;
    let position = Math.floor(text.length * ${at});
    while (position < text.length && !/[\\u4e00-\\u9fff]/.test(text[position])) position++;
    ${keystrokeScript('position')}.then((figures) => (window.__keystroke = figures));
  })()`);
  return program.waitFor('window.__keystroke', { timeout: 60000 });
}

/** Opens a generated document of `bytes` in edit mode and types RUNS keystrokes; the median work and nodes. */
async function typing(bytes) {
  const folder = mkdtempSync(join(tmpdir(), 'ombrel-typing-'));
  writeFileSync(join(folder, 'typing.md'), documentOfSize(bytes, 31));
  const program = await Program.start(binary, ['typing.md'], { cwd: folder });
  try {
    await program.waitFor(`document.getElementById('render-status').hidden && document.getElementById('markdown').childElementCount > 0`, { timeout: 180000 });
    await program.evaluate(`document.getElementById('edit-toggle').click()`);
    await sleep(2000);
    const work = [];
    const nodes = [];
    for (let run = 0; run < RUNS; run++) {
      const figures = await keystroke(program, 0.3 + (0.6 * run) / RUNS);
      work.push(figures.work);
      nodes.push(figures.nodes);
      await sleep(1000);
    }
    return { work: median(work), worst: Math.max(...work), nodes: median(nodes) };
  } finally {
    await program.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

const base = await typing(300_000);
const large = await typing(8 * 1024 * 1024);
console.log('Ombrel typing in the desktop program (WebKitGTK), median of %d keystrokes', RUNS);
for (const [label, figures] of [['300,000 bytes', base], ['8 MiB', large]]) {
  console.log('%s: one keystroke\'s preview update %s ms of page work (worst %s ms, %d article nodes replaced); ratio to 300,000 bytes %s',
    label.padEnd(13), figures.work.toFixed(1), figures.worst.toFixed(1), figures.nodes, (figures.work / base.work).toFixed(2));
}
