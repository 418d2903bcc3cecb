// Measures the page bridge of the real program (run under a display, e.g.
// `xvfb-run -a node --experimental-websocket bench/bridge.mjs build/src/ombrel`):
//  1. the round trip of a no-op page call (page → back end → page), against
//     a call the shell answers on its UI thread without any back-end work;
//  2. an 8 MiB document reaching the page's "document-changed" handler,
//     against the time the page needs to JSON.parse the same payload. The
//     way is timed from the moment the back end sends the event (logged by
//     the shell with G_MESSAGES_DEBUG) to the page's arrival mark; the time
//     from the page's request, which adds reading and decoding the file, is
//     printed beside it.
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

const program = await Program.start(binary, [join(folder, 'start.md')], { env: { G_MESSAGES_DEBUG: 'Ombrel' } });

/** The moments, as epoch milliseconds, at which the back end sent an event of this name. */
function sentTimes(name) {
  const times = [];
  const pattern = new RegExp(`Ombrel-DEBUG: (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}): event ${name} sent`, 'g');
  for (const [, h, m, s, ms] of program.output.matchAll(pattern)) {
    // The log gives the local time of day; the day is the one that puts it nearest to now.
    const when = new Date();
    when.setHours(Number(h), Number(m), Number(s), Number(ms));
    const day = 24 * 3600 * 1000;
    let time = when.getTime();
    if (time - Date.now() > day / 2) time -= day;
    times.push(time);
  }
  return times;
}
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

  // The page marks the arrival of each published document before doing
  // anything with it; the parse baseline runs once the page is idle again.
  const event = await patientCall(program, `new Promise((resolve) => {
    let arrived = 0;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        if (entry.name === 'ombrel-document-arrived' && !arrived && entry.startTime > started) arrived = entry.startTime;
    });
    observer.observe({ type: 'mark', buffered: false });
    const off = ovato.on('document-changed', (doc) => {
      if (doc.name !== 'big.md') return;
      off();
      // The baseline is timed once the page has settled after rendering the
      // document, so that its collector and layout do not slow the parse.
      setTimeout(() => {
        observer.disconnect();
        const text = JSON.stringify(doc);
        let parse = Infinity;
        for (let i = 0; i < 7; i++) {
          const t = performance.now();
          JSON.parse(text);
          parse = Math.min(parse, performance.now() - t);
        }
        resolve({ arrived: arrived - started, arrivedAt: performance.timeOrigin + arrived, parse, bytes: text.length });
      }, 3000);
    });
    const started = performance.now();
    ovato.call('Reader.OpenRelative', 'big.md');
  })`);
  const sent = sentTimes('document-changed').filter((time) => time <= event.arrivedAt + 1).at(-1);
  if (sent === undefined) throw new Error('the program logged no event; is G_MESSAGES_DEBUG honoured?');
  const way = event.arrivedAt - sent;
  console.log(`8 MiB document from the page's request to the handler: ${event.arrived.toFixed(1)} ms ` +
    `(reading and decoding the file included)`);
  console.log(`8 MiB document from the back end's send to the handler: ${way.toFixed(1)} ms; JSON.parse of the payload: ` +
    `${event.parse.toFixed(1)} ms; ratio ${(way / event.parse).toFixed(2)}x; target <= 5x`);
} finally {
  await program.stop();
  rmSync(folder, { recursive: true, force: true });
}
