// Switching documents 300 times in the real program with no inspector
// attached (tests/native/switching.mjs drives it): by links, the outline,
// the open dialog, second launches, outside changes and menu events, with
// a rest of 11 s every tenth step. Prints the switches made, the crashes
// seen (the figure that must be 0), the time taken, and the mean time per
// switch against the mean time of the first ten switches of the same run
// (a ratio near 1: switching does not slow down as the run goes on).
// Run from the repository root:
//
//   node --experimental-websocket bench/switch.mjs build/src/ombrel [count]
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { calibrate, prepareFolder, stress } from '../tests/native/switching.mjs';

const binary = resolve(process.argv[2] ?? 'build/src/ombrel');
const count = Number(process.argv[3] ?? 300);
const { folder } = prepareFolder();
try {
  const positions = await calibrate(binary, folder);
  const outcome = await stress(binary, folder, positions, {
    steps: count,
    idleEvery: 10,
    idleMs: 11000,
    log: (line) => console.log(line),
  });
  console.log(`switches: ${outcome.switches} of ${count}`);
  console.log(`actions: ${JSON.stringify(outcome.counts)}`);
  console.log(`crashes: ${outcome.crashes.length}`);
  for (const crash of outcome.crashes) console.log(crash);
  console.log(`time: ${outcome.seconds.toFixed(1)} s`);
  if (outcome.timings.length > 10) {
    const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
    const first = mean(outcome.timings.slice(0, 10));
    const all = mean(outcome.timings);
    console.log(`mean switch: ${all.toFixed(0)} ms; first ten: ${first.toFixed(0)} ms; ratio ${(all / first).toFixed(2)}`);
  }
  process.exitCode = outcome.crashes.length ? 1 : 0;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
