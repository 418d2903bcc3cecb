// Opening a document in the real program and timing it, for the opening
// benchmarks: the page records its own frames and a 16 ms timer while the
// document opens, so the figures do not depend on how often the benchmark
// asks. The figures are described in bench/open.mjs.

import { join } from 'node:path';
import { Program } from '../tests/native/harness.mjs';

const LONG_TASK_MS = 200;
const QUIET_MS = 2000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/**
 * Evaluates in the page, waiting for as long as the page is busy: while a
 * long document opens, the page answers nothing for minutes, and the
 * harness gives up on an answer after a minute.
 */
export async function patiently(program, expression) {
  for (;;) {
    try {
      return await program.evaluate(expression);
    } catch (error) {
      if (!/no answer within/.test(error.message)) throw error;
    }
  }
}

/** Opens `name` from the folder of the current document; returns the figures of that opening. */
export async function open(program, name) {
  await program.evaluate(`(() => {
    const run = window.__openBench = { started: performance.now(), answered: 0, frames: [], last: 0, stop: false,
      firstScreen: 0, tick: 0, largestGap: 0, longestWait: 0 };
    run.last = run.started;
    const markdown = document.getElementById('markdown');
    // What the view showed before: the new document's first screen is the
    // first frame whose view holds none of it.
    for (const old of markdown.children) old.dataset.benchOld = '';
    // The frame's own timestamp may be taken before the task that ran
    // ahead of it: the time the callback runs is when the frame is drawn.
    const frame = () => {
      const now = performance.now();
      if (now - run.last > ${LONG_TASK_MS}) run.frames.push(now);
      run.last = now;
      if (!run.firstScreen && markdown.childElementCount > 0 && !markdown.querySelector(':scope > [data-bench-old]'))
        run.firstScreen = now;
      // A long document is laid out in slices after its first screen; the
      // article says it is busy until the last one is in place.
      if (run.firstScreen && !run.complete && !markdown.hasAttribute('aria-busy')) run.complete = now;
      if (!run.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    // After the first screen, the longest the page kept a 16 ms timer
    // waiting. A wait that ends with the first screen (a document shown by
    // one long task) counts from the first screen on.
    const timer = setInterval(() => {
      const now = performance.now();
      if (run.firstScreen && run.tick) run.largestGap = Math.max(run.largestGap, now - Math.max(run.tick, run.firstScreen) - 16);
      // And the longest over the whole opening, first screen or not.
      if (run.tick && !run.stop) run.longestWait = Math.max(run.longestWait, now - run.tick - 16);
      run.tick = now;
      if (run.stop) clearInterval(timer);
    }, 16);
    ovato.call('Reader.OpenRelative', ${JSON.stringify(name)}).then(
      () => { run.answered = performance.now(); },
      (error) => { run.failed = String(error && error.message || error); });
  })(), 0`);
  for (;;) {
    await sleep(500);
    const outcome = await patiently(program, `(() => {
      const run = window.__openBench;
      if (run.failed) return { failed: run.failed };
      const now = performance.now();
      if (!run.answered || !run.complete || now - run.last > ${LONG_TASK_MS}) return null;
      const settled = Math.max(run.started, ...run.frames);
      if (now - settled < ${QUIET_MS}) return null;
      run.stop = true;
      const render = performance.getEntriesByName('ombrel-markdown', 'measure')[0];
      const arrived = performance.getEntriesByName('ombrel-document-arrived', 'mark').at(-1);
      return {
        arrived: arrived && arrived.startTime >= run.started ? arrived.startTime - run.started : NaN,
        firstScreen: run.firstScreen - run.started,
        largestGap: run.largestGap,
        longestWait: run.longestWait,
        idle: Math.max(settled, run.complete) - run.started,
        render: render && render.startTime >= run.started ? render.duration : NaN,
        blocks: document.querySelectorAll('#markdown > .article-box > :not(.source-position)').length,
      };
    })()`);
    if (outcome?.failed) throw new Error(`opening ${name} failed: ${outcome.failed}`);
    if (outcome) return outcome;
  }
}

/** The page's own JSON.parse of the open document's text, best of three. */
export async function parseTime(program) {
  return program.call(`ovato.call('Reader.Current').then((doc) => {
    const text = JSON.stringify(doc.markdown);
    let best = Infinity;
    for (let i = 0; i < 3; i++) {
      const started = performance.now();
      JSON.parse(text);
      best = Math.min(best, performance.now() - started);
    }
    return best;
  })`);
}

/**
 * Opens `name` from `folder` in a program of its own, after a small warm-up
 * document, so that each document meets the same warmed-up page. The
 * folder holds "start.md" (started with) and "warm-up.md". `after` runs on
 * the program once the document is rendered and idle; what it returns is
 * added to the figures.
 */
export async function measureOpening(binary, folder, name, after = async () => ({})) {
  const program = await Program.start(binary, [join(folder, 'start.md')]);
  try {
    await program.waitFor(`document.querySelector('#markdown')?.textContent.includes('Start')`);
    await open(program, 'warm-up.md');
    const figures = await open(program, name);
    return { ...figures, parse: await parseTime(program), ...(await after(program)) };
  } catch (error) {
    throw new Error(`${error.message}\n${program.output.slice(-4000)}`);
  } finally {
    await program.stop();
  }
}
