// A normal end of the program is clean under AddressSanitizer: start with a
// document, close the window, and the program ends by itself with no memory
// error and no leak of our own. Needs an AddressSanitizer build of the whole
// program next to the normal one (the asan preset's build-asan holds the
// back end alone):
//
//   cmake -S . -B build-asan-gui -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
//     -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
//     -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address
//   cmake --build build-asan-gui --target ombrel
//
// The system's libraries (the accessibility bridge, the script engine and
// the like) keep a few small blocks for the life of the process, so the
// leak report is never empty and does not decide the exit status; the test
// reads it instead. Stacks are unwound fully, since the system's libraries
// keep no frame pointers, and a leak counts as ours when the first frame
// that is neither an allocation function nor GLib's object machinery lies
// in this repository's src/: a string we duplicated or an object we made
// and never released is ours, a block the script engine made for itself is
// not, whoever called into the engine.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Program, run } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const binary = process.env.OMBREL_ASAN_BINARY ?? join(root, 'build-asan-gui', 'src', 'ombrel');
const ALLOCATORS = /^(malloc|calloc|realloc|posix_memalign|aligned_alloc|operator new|operator new\[\]|__interceptor_\w+)$/;
// GLib's allocation functions and the type system that allocates objects
// for whoever asks: a block made through them belongs to the caller.
const MACHINERY = /\/lib(glib|gobject)-2\.0\.so/;

// The leaks of an LSan report whose first allocating frame is in our sources.
export function ourLeaks(report, sources) {
  const blocks = report.split(/\n(?=(?:Direct|Indirect) leak of )/).filter((block) => /^(Direct|Indirect) leak of /.test(block));
  return blocks.filter((block) => {
    for (const line of block.split('\n')) {
      // "#3 0x... in name /path/file.cpp:12" or "#3 0x... in name (/lib/x.so+0x1)" or "#3 0x...  (/lib/x.so+0x1)".
      const frame = /#\d+ 0x[0-9a-f]+ +(?:in (.+?) )?\(?(\/[^\s)+]+)/.exec(line);
      if (!frame) continue;
      const name = (frame[1] ?? '').replace(/\(.*$/, '').trim();
      if (ALLOCATORS.test(name) || MACHINERY.test(frame[2])) continue;
      return frame[2].startsWith(sources);
    }
    return false;
  });
}

// The rule above over the shapes of stacks the sanitizer prints.
{
  const src = '/repo/src/';
  const cases = [
    ['engine block under our window', ['#0 0x1 in __interceptor_malloc ../asan_malloc_linux.cpp:69', '#1 0x2  (/lib/libjavascriptcoregtk-4.1.so.0+0x194fdf6)', '#2 0x3 in ombrel::Window::build() /repo/src/shell/gtk/gtk_window.cpp:107'], false],
    ['string we duplicated', ['#0 0x1 in __interceptor_malloc ../asan_malloc_linux.cpp:69', '#1 0x2 in g_malloc (/lib/libglib-2.0.so.0+0x5a658)', '#2 0x3 in g_strdup (/lib/libglib-2.0.so.0+0x74c5e)', '#3 0x4 in ombrel::title() /repo/src/shell/gtk/gtk_window.cpp:12'], true],
    ['object we made', ['#0 0x1 in __interceptor_calloc ../asan_malloc_linux.cpp:77', '#1 0x2  (/lib/libgobject-2.0.so.0+0x1be05)', '#2 0x3 in g_object_new (/lib/libgobject-2.0.so.0+0x1dfd8)', '#3 0x4 in ombrel::Window::build() /repo/src/shell/gtk/gtk_window.cpp:90'], true],
    ['library string at start', ['#0 0x1 in __interceptor_malloc ../asan_malloc_linux.cpp:69', '#1 0x2 in g_strdup (/lib/libglib-2.0.so.0+0x74c5e)', '#2 0x3 in atk_bridge_adaptor_init (/lib/libatk-bridge-2.0.so.0+0x10b38)', '#3 0x4 in ombrel::Shell::run() /repo/src/shell/gtk/gtk_shell.cpp:106'], false],
    ['our new', ['#0 0x1 in operator new(unsigned long) ../asan_new_delete.cpp:95', '#1 0x2 in ombrel::Reader::open() /repo/src/reader/reader.cpp:40'], true],
  ];
  for (const [what, frames, ours] of cases) {
    const report = `Direct leak of 8 byte(s) in 1 object(s) allocated from:\n    ${frames.join('\n    ')}\n`;
    assert.equal(ourLeaks(report, src).length, ours ? 1 : 0, what);
  }
}

if (!existsSync(binary)) {
  console.log(`skip: no AddressSanitizer build at ${binary} (see the head of this file to make one)`);
  process.exit(0);
}

const folder = mkdtempSync(join(tmpdir(), 'ombrel-teardown-'));
const configHome = join(folder, 'config');
mkdirSync(join(configHome, 'Ombrel'), { recursive: true, mode: 0o700 });
writeFileSync(join(folder, 'notes.md'), '# 笔记\n\n正文，带一张图：![图](missing.png)\n\n```js\nconst a = 1;\n```\n');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let program;

// Starts with a document under the given background mode, ends the program
// the given way and reads what the sanitizer printed.
async function endsCleanly(background, end) {
  writeFileSync(join(configHome, 'Ombrel', 'preferences.json'), JSON.stringify({ background }));
  program = await Program.start(binary, ['notes.md'], {
    cwd: folder,
    env: {
      XDG_CONFIG_HOME: configHome,
      ASAN_OPTIONS: 'detect_leaks=1:abort_on_error=0:exitcode=66:fast_unwind_on_malloc=0:malloc_context_size=40',
      LSAN_OPTIONS: `suppressions=${join(here, 'teardown.supp')}:print_suppressions=0:exitcode=0`,
    },
  });
  await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '笔记'`, { what: 'the document', timeout: 60000 });
  await end();
  for (let i = 0; i < 1200 && !program.exited; i++) await sleep(50);
  assert.ok(program.exited, `the program did not end\n${program.output.slice(-3000)}`);
  assert.doesNotMatch(program.output, /ERROR: AddressSanitizer/, program.output.slice(-6000));
  const mine = ourLeaks(program.output, join(root, 'src') + '/');
  assert.deepEqual(mine, [], mine.join('\n\n'));
  assert.deepEqual(program.exited, { code: 0, signal: null }, program.output.slice(-6000));
  program = undefined;
}

await run([
  ['background mode off: closing the window ends the program cleanly', () =>
    endsCleanly(false, () => program.evaluate('setTimeout(() => ovato.window.close(), 300), 0'))],
  // No tray host runs on the test's bus, so the tray falls back to the older
  // system-tray protocol a moment after it starts.
  ['background mode on, no tray host: the tray falls back, and quitting ends the program cleanly', () =>
    endsCleanly(true, async () => {
      await sleep(3000);
      await program.press('ctrl+q');
    })],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
