// A normal end of the program is clean under AddressSanitizer: start with a
// document, close the window, and the program ends by itself with no memory
// error and no leak whose allocation our own code made. Needs an
// AddressSanitizer build of the whole program next to the normal one (the
// asan preset's build-asan holds the back end alone):
//
//   cmake -S . -B build-asan-gui -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
//     -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
//     -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address
//   cmake --build build-asan-gui --target ombrel
//
// Leaks inside the system's libraries (GTK, WebKit, fontconfig and the
// like, which keep caches for the life of the process) are listed in
// teardown.supp; a leak counts as ours when the first frame that allocated
// it, allocation functions aside, lies in this repository's src/.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Program, run } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const binary = process.env.OMBREL_ASAN_BINARY ?? join(root, 'build-asan-gui', 'src', 'ombrel');
if (!existsSync(binary)) {
  console.log(`skip: no AddressSanitizer build at ${binary} (see the head of this file to make one)`);
  process.exit(0);
}

const folder = mkdtempSync(join(tmpdir(), 'ombrel-teardown-'));
const configHome = join(folder, 'config');
mkdirSync(join(configHome, 'Ombrel'), { recursive: true, mode: 0o700 });
// Background mode off: closing the window ends the program.
writeFileSync(join(configHome, 'Ombrel', 'preferences.json'), '{"background":false}');
writeFileSync(join(folder, 'notes.md'), '# 笔记\n\n正文，带一张图：![图](missing.png)\n\n```js\nconst a = 1;\n```\n');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const ALLOCATORS = /^(malloc|calloc|realloc|operator new|operator new\[\]|__interceptor_\w+|g_malloc\w*|g_realloc\w*|g_slice_\w+|g_try_\w+|strdup|g_strdup\w*)$/;

// The leaks of an LSan report whose first allocating frame is in our sources.
export function ourLeaks(report, sources) {
  const blocks = report.split(/\n(?=(?:Direct|Indirect) leak of )/).filter((block) => /^(Direct|Indirect) leak of /.test(block));
  return blocks.filter((block) => {
    for (const line of block.split('\n')) {
      const frame = /#\d+ 0x[0-9a-f]+ in (.+?) (\/\S+)/.exec(line);
      if (!frame) continue;
      const name = frame[1].replace(/\(.*$/, '').trim();
      if (ALLOCATORS.test(name)) continue;
      return frame[2].startsWith(sources);
    }
    return false;
  });
}

let program;

await run([
  ['start, open a document, close the window: the program ends cleanly', async () => {
    program = await Program.start(binary, ['notes.md'], {
      cwd: folder,
      env: {
        XDG_CONFIG_HOME: configHome,
        ASAN_OPTIONS: 'detect_leaks=1:abort_on_error=0:exitcode=66',
        LSAN_OPTIONS: `suppressions=${join(here, 'teardown.supp')}:print_suppressions=0:exitcode=67`,
      },
    });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '笔记'`, { what: 'the document', timeout: 60000 });
    await program.evaluate('setTimeout(() => ovato.window.close(), 300), 0');
    for (let i = 0; i < 1200 && !program.exited; i++) await sleep(50);
    assert.ok(program.exited, `the program did not end\n${program.output.slice(-3000)}`);
    assert.doesNotMatch(program.output, /ERROR: AddressSanitizer/, program.output.slice(-6000));
    const mine = ourLeaks(program.output, join(root, 'src') + '/');
    assert.deepEqual(mine, [], mine.join('\n\n'));
    assert.deepEqual(program.exited, { code: 0, signal: null }, program.output.slice(-6000));
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
