// Measures the page bridge of the real program (run under a display, e.g.
// `xvfb-run -a node --experimental-websocket bench/bridge.mjs build/src/ombrel`):
//  1. the round trip of a no-op page call (page → back end → page), against
//     a call the shell answers on its UI thread without any back-end work;
//  2. an 8 MiB document reaching the page's "document-changed" handler,
//     against the time the page needs to JSON.parse the same payload.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program } from '../tests/native/harness.mjs';

const binary = resolve(process.argv[2] ?? 'build/src/ombrel');
const folder = mkdtempSync(join(tmpdir(), 'ombrel-bench-'));
writeFileSync(join(folder, 'start.md'), '# Start\n');
// 8 MiB of mixed Chinese and English Markdown: sections of paragraphs.
const paragraph = '这是一段中文文字，和 some English words mixed in, with `code` and **bold**.\n\n';
const section = (n) => `## 第 ${n} 节 Section ${n}\n\n` + paragraph.repeat(100);
const sections = [];
for (let n = 1, size = 0; size < 8 * 1024 * 1024 - 20000; n++) {
  sections.push(section(n));
  size += Buffer.byteLength(sections[sections.length - 1]);
}
const big = sections.join('');
writeFileSync(join(folder, 'big.md'), big);

/**
 * Runs a promise-returning expression in the page and waits for its outcome
 * for as long as the page is busy: while the 8 MiB document renders, the
 * page answers nothing for longer than the harness waits for one answer.
 */
async function patientCall(program, expression) {
  const slot = `__bench${Date.now()}`;
  await program.evaluate(`(${expression}).then((v) => { window.${slot} = { ok: true, v }; },
    (e) => { window.${slot} = { ok: false, e: String(e && e.message || e) }; }), 0`);
  for (;;) {
    let outcome = null;
    try {
      outcome = await program.evaluate(`window.${slot}`);
    } catch (error) {
      if (!/no answer within/.test(error.message)) throw error;
    }
    if (outcome && !outcome.ok) throw new Error(outcome.e);
    if (outcome) return outcome.v;
    await new Promise((done) => setTimeout(done, 200));
  }
}

const program = await Program.start(binary, [join(folder, 'start.md')]);
try {
  await program.waitFor(`document.querySelector('#markdown')?.textContent.includes('Start')`);
  const rounds = Number(process.env.ROUNDS ?? 400);
  const timings = await program.call(`(async () => {
    // The page's clock is coarse, so each sample times a batch of calls.
    const batch = 20;
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    const time = async (f) => {
      const t = performance.now();
      for (let i = 0; i < batch; i++) await f();
      return (performance.now() - t) / batch;
    };
    const call = [], bare = [];
    for (let i = 0; i < 20; i++) { await ovato.call('Reader.SetDirty', false); await ovato.window.isMaximized(); }
    for (let i = 0; i < ${rounds} / batch; i++) {
      call.push(await time(() => ovato.call('Reader.SetDirty', false)));
      bare.push(await time(() => ovato.window.isMaximized()));
    }
    return { call: median(call), bare: median(bare) };
  })()`, { timeout: 60000 });
  console.log(`page call round trip (median of ${rounds}): ${timings.call.toFixed(3)} ms; ` +
    `UI-thread-only reply: ${timings.bare.toFixed(3)} ms; ratio ${(timings.call / timings.bare).toFixed(2)}x; target < 2 ms`);

  // The page's own handler runs first and renders the document, so its
  // arrival is read from the render's start mark, which that handler sets
  // as soon as it takes the document.
  const event = await patientCall(program, `new Promise((resolve) => {
    let arrived = 0;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        if (entry.name === 'ombrel-render-start' && !arrived && entry.startTime > started) arrived = entry.startTime;
    });
    observer.observe({ type: 'mark', buffered: false });
    const off = ovato.on('document-changed', (doc) => {
      if (doc.name !== 'big.md') return;
      off();
      setTimeout(() => {
        observer.disconnect();
        const text = JSON.stringify(doc);
        let parse = Infinity;
        for (let i = 0; i < 5; i++) {
          const t = performance.now();
          JSON.parse(text);
          parse = Math.min(parse, performance.now() - t);
        }
        resolve({ arrived: arrived - started, parse, bytes: text.length });
      }, 0);
    });
    const started = performance.now();
    ovato.call('Reader.OpenRelative', 'big.md');
  })`);
  console.log(`8 MiB document to the handler: ${event.arrived.toFixed(1)} ms; JSON.parse of the payload: ` +
    `${event.parse.toFixed(1)} ms; ratio ${(event.arrived / event.parse).toFixed(2)}x; target <= 5x`);
} finally {
  await program.stop();
  rmSync(folder, { recursive: true, force: true });
}
