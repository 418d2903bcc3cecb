// Switching documents many times in the real program with no inspector
// attached: by links, the outline, the open dialog, second launches, outside
// changes and menu events, with pauses long enough for the web engine to
// let go of what it keeps between the page's messages. The program must
// neither end nor lose its page. The long version is bench/switch.mjs.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { run } from './harness.mjs';
import { calibrate, prepareFolder, stress } from './switching.mjs';

const binary = resolve(process.argv[2]);
const { folder } = prepareFolder();

await run([
  ['fourteen switches with rests survive without a crash', async () => {
    const positions = await calibrate(binary, folder);
    const outcome = await stress(binary, folder, positions, { steps: 14, idleEvery: 6, idleMs: 11000, log: (line) => console.log(`  ${line}`) });
    console.log(`  ${outcome.switches} switches (${outcome.missed} inputs missed) in ${outcome.seconds.toFixed(1)} s: ${JSON.stringify(outcome.counts)}`);
    assert.deepEqual(outcome.crashes, []);
    assert.ok(outcome.switches >= 14);
  }],
], async () => {
  rmSync(folder, { recursive: true, force: true });
});
