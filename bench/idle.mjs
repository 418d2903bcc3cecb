// Idle benchmark of the real program: how much processor time the whole
// process tree (the UI, web and network processes) spends while it shows a
// document and nobody touches it. Run from the repository root:
//
//   node --experimental-websocket bench/idle.mjs build/src/ombrel
//
// Each document is opened in a program of its own. Once the page has
// rendered it and has been quiet for a while, the processor time of every
// process of the program's group is read from /proc (in ticks of 10 ms),
// and again at the end of the window; the figure is the difference as a
// share of one core. The baseline, measured in the same run, is the program showing its
// start screen with no document: a ratio above 1 means showing a document
// costs something of its own while idle. The target is 0.0 %.
//
// The documents are a generated one of 10 KiB, a generated one of 2 MiB and
// a real one of about 1 MiB joined from the README files the page's npm
// packages ship (frontend/node_modules).

import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program } from '../tests/native/harness.mjs';
import { documentOfSize } from './documents.mjs';

const SETTLE_MS = 15000;
const WINDOW_MS = 60000;
const binary = resolve(process.argv[2] ?? 'build/src/ombrel');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Joins package READMEs until about `bytes`; empty when the packages are not installed. */
function realDocument(bytes) {
  const root = resolve('frontend/node_modules');
  if (!existsSync(root)) return '';
  const parts = [];
  let size = 0;
  for (const name of readdirSync(root).sort()) {
    const folders = name.startsWith('@') ? readdirSync(join(root, name)).map((inner) => join(name, inner)) : [name];
    for (const folder of folders) {
      const readme = join(root, folder, 'README.md');
      if (!existsSync(readme) || size >= bytes) continue;
      const text = readFileSync(readme, 'utf8');
      parts.push(text);
      size += Buffer.byteLength(text);
    }
  }
  return parts.join('\n\n');
}

/**
 * Processor milliseconds of the process group `group`: user and system
 * time of each process, which includes its threads that have ended, in
 * clock ticks of 10 ms.
 */
function groupTime(group) {
  let total = 0;
  for (const pid of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      // The fields after the command's closing parenthesis: the process
      // group is the third, user and system time the twelfth and thirteenth.
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== group) continue;
      total += (Number(fields[11]) + Number(fields[12])) * 10;
    } catch {
      // The process ended while it was read.
    }
  }
  return total;
}

/** Opens `path` (or nothing) and returns the idle share of one core, in percent. */
async function idleShare(path) {
  const program = await Program.start(binary, path ? [path] : []);
  try {
    if (path) {
      await program.waitFor(
        `(() => { const m = document.getElementById('markdown'); return m.childElementCount > 0 && !m.hasAttribute('aria-busy'); })()`,
        { timeout: 300000, what: 'the rendered document' },
      );
    }
    // The connection to the page stays open but asks nothing in the window.
    await sleep(SETTLE_MS);
    const group = program.child.pid;
    const before = groupTime(group);
    const started = Date.now();
    await sleep(WINDOW_MS);
    const spent = groupTime(group) - before;
    return (100 * spent) / (Date.now() - started);
  } finally {
    await program.stop();
  }
}

const folder = mkdtempSync(join(tmpdir(), 'ombrel-idle-'));
try {
  const documents = [
    ['10 KiB', documentOfSize(10 * 1024, 31)],
    ['2 MiB', documentOfSize(2 * 1024 * 1024, 32)],
    ['real 1 MiB', realDocument(1024 * 1024)],
  ].filter(([, text]) => text.length > 0);
  console.log('Ombrel idle while showing a document (processor time of the whole program over %d s, after %d s of quiet)',
    WINDOW_MS / 1000, SETTLE_MS / 1000);
  const baseline = await idleShare(null);
  console.log('%s %s %%   (baseline)', 'start screen'.padEnd(12), baseline.toFixed(3).padStart(7));
  for (const [label, text] of documents) {
    const path = join(folder, `${label.replace(/\W+/g, '-')}.md`);
    writeFileSync(path, text);
    const share = await idleShare(path);
    const ratio = baseline > 0 ? (share / baseline).toFixed(2) : 'n/a';
    console.log('%s %s %%   ratio %s', label.padEnd(12), share.toFixed(3).padStart(7), ratio);
  }
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
