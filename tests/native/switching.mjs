// Switching documents in the real program for a long while, driven from
// outside as a user would, with no inspector attached: keys and clicks on
// the X server, files changed on disk, second launches handed over the
// session bus. The documents carry images, code, diagrams and formulas and
// link to each other. Crashes are read from the process's exit and its
// error output. Positions to click are measured once beforehand in a run of
// its own that does use the inspector; the run that counts never has one.
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { Program, startDisplay } from './harness.mjs';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
export const NAMES = ['甲', '乙', '丙', '丁'];
const FILES = ['a.md', 'b.md', 'c.md', 'd.md'];
const SECTIONS = 6;

// A small PNG of one colour band per row, so that each image differs.
function png(width, height, seed) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const at = y * (width * 3 + 1) + 1 + x * 3;
      rows[at] = (x * 3 + seed * 40) & 0xff;
      rows[at + 1] = (y * 2 + seed * 70) & 0xff;
      rows[at + 2] = (x + y + seed * 20) & 0xff;
    }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

function documentText(index) {
  const links = FILES.map((file, i) => `[→${NAMES[i]}](${file})`).join(' · ');
  const parts = [`# 文档${NAMES[index]}`, '', links, ''];
  for (let s = 1; s <= SECTIONS; s++) {
    parts.push(`## 第${s}节`, '', `这一节有图片、代码、图表与公式，行内公式 $a_${s}^2 + b^2 = c^2$。`, '',
      `![图${s}](images/p${(index + s) % 5}.png)`, '',
      '```ts', `export function section${s}(value: number): number {`, `  return value * ${s} + ${index};`, '}', '```', '',
      '```mermaid', 'graph LR', `  A${s}[开始] --> B${s}{判断}`, `  B${s} -->|是| C${s}[结束]`, '```', '',
      '$$', `\\int_0^{${s}} x^{${index + 1}}\\,dx = \\frac{${s}^{${index + 2}}}{${index + 2}}`, '$$', '',
      ...Array.from({ length: 4 }, (_, p) => `第${s}节第${p + 1}段：安静的文字，给阅读留一点空间。`.repeat(6) + '\n'));
  }
  return parts.join('\n');
}

/** Writes the four linked documents and their images into a fresh folder. */
export function prepareFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'ombrel-switching-'));
  mkdirSync(join(folder, 'images'));
  for (let i = 0; i < 5; i++) writeFileSync(join(folder, 'images', `p${i}.png`), png(320, 160, i));
  FILES.forEach((file, i) => writeFileSync(join(folder, file), documentText(i)));
  return { folder, files: FILES.map((file) => join(folder, file)) };
}

/**
 * Measures, in a run with the inspector, where the outline entries are (the
 * outline shows from the start at the window's width), and where the links
 * of the top line are once its first entry was followed. Window-relative
 * pixel positions.
 */
export async function calibrate(binary, folder) {
  const program = await Program.start(binary, ['a.md'], { cwd: folder });
  try {
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === '文档甲'`, { what: 'the document' });
    // As in the run that counts: the page settles before the user acts.
    await sleep(2000);
    await program.waitFor(`document.querySelectorAll('#outline-items a[data-heading]').length === ${SECTIONS + 1} &&
      !document.getElementById('outline').hidden`, { what: 'the outline, shown at this width from the start' });
    const window = await program.focusWindow();
    const height = Number(/HEIGHT=(\d+)/.exec(program.xdotool('getwindowgeometry', '--shell', window))[1]);
    const centres = (selector) => program.evaluate(`[...document.querySelectorAll(${JSON.stringify(selector)})].map((element) => {
      const rect = element.getBoundingClientRect();
      return [rect.left + rect.width / 2, rect.top + rect.height / 2];
    })`);
    // The outline slides in: measured once its entries stand still.
    let outline = [];
    for (let i = 0; i < 100; i++) {
      await sleep(100);
      const now = await centres('#outline-items a[data-heading]');
      if (now[0][0] > 10 && JSON.stringify(now) === JSON.stringify(outline)) break;
      outline = now;
    }
    if (!(outline[0][0] > 10)) throw new Error(`the outline entries have no place: ${JSON.stringify(outline)}`);
    await program.click('#outline-items a[data-heading]');
    await sleep(1500);
    if (await program.evaluate(`document.getElementById('outline').hidden`)) throw new Error('following an entry hid the outline');
    const links = [];
    for (const file of FILES) links.push((await centres(`#markdown a[href="${file}"]`))[0]);
    const top = height - (await program.evaluate('innerHeight'));
    const place = ([x, y]) => [Math.round(x), Math.round(top + y)];
    return { outline: outline.map(place), links: links.map(place) };
  } finally {
    await program.stop();
    // The X server gone for good, so that the next one does not share its
    // display number while it still cleans up.
    const server = program.display.server;
    for (let i = 0; i < 200 && server.exitCode === null && server.signalCode === null; i++) await sleep(25);
  }
}

function startProcess(command, args, options) {
  const child = spawn(command, args, options);
  child.exited = null;
  child.on('exit', (code, signal) => (child.exited = { code, signal }));
  return child;
}

// An X server and a session bus of the run's own.
async function startDesktop() {
  // Keys do not repeat: on a busy machine a key's release may come late.
  const display = await startDisplay(['-ardelay', '30000']);
  const bus = startProcess('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  let address = '';
  bus.stdout.on('data', (chunk) => (address += chunk));
  for (let i = 0; i < 400 && !address.includes('\n'); i++) await sleep(25);
  const stop = () => {
    display.server.kill();
    bus.kill();
  };
  process.on('exit', stop);
  if (!address.includes('\n')) {
    stop();
    throw new Error('no session bus');
  }
  return { display: display.name, bus: address.trim(), stop };
}

/**
 * Runs `steps` actions against the program, no inspector attached. Returns
 * what happened: the switches made, the crashes seen, the time taken.
 * `idleEvery`: every that many steps the user rests for `idleMs`, long
 * enough for the engine to let go of what it keeps between messages.
 */
export async function stress(binary, folder, positions, { steps, idleEvery = 10, idleMs = 11000, seed = 7, log = () => {} }) {
  const desktop = await startDesktop();
  const home = mkdtempSync(join(tmpdir(), 'ombrel-switching-home-'));
  for (const dir of ['config', 'data', 'cache', 'runtime']) mkdirSync(join(home, dir), { mode: 0o700 });
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    DBUS_SESSION_BUS_ADDRESS: desktop.bus,
    DISPLAY: desktop.display,
  };
  delete env.WEBKIT_INSPECTOR_HTTP_SERVER;
  delete env.WEBKIT_INSPECTOR_SERVER;
  const program = startProcess(binary, ['a.md'], { cwd: folder, env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let output = '';
  program.stdout.on('data', (chunk) => (output += chunk));
  program.stderr.on('data', (chunk) => (output += chunk));
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8', env }).trim();
  const crashes = [];
  const check = () => {
    if (program.exited) throw new Error(`the program ended: ${JSON.stringify(program.exited)}\n${output.slice(-3000)}`);
    if (/page: its process|pas panic/.test(output)) throw new Error(`the page's process ended\n${output.slice(-3000)}`);
  };
  let window = null;
  const title = () => {
    try {
      return xdotool('getwindowname', window);
    } catch {
      return '';
    }
  };
  const waitTitle = async (name, what, { timeout = 20000, again } = {}) => {
    const deadline = Date.now() + timeout;
    let retry = Date.now() + 4000;
    while (!title().includes(`${name} — 澄页`)) {
      check();
      if (Date.now() > deadline) {
        log(`missed: no switch to ${name} by ${what}`);
        return false;
      }
      // A page still busy rendering may miss a click; the user clicks again.
      if (again && Date.now() > retry) {
        await again();
        retry = Date.now() + 4000;
      }
      await sleep(50);
    }
    return true;
  };
  const click = ([x, y]) => xdotool('mousemove', '--window', window, x, y, 'click', '1');
  const key = (...keys) => xdotool('key', '--clearmodifiers', ...keys);
  let random = seed >>> 0;
  const next = (n) => {
    random = (random * 1664525 + 1013904223) >>> 0;
    return Math.floor((random / 2 ** 32) * n);
  };

  const started = Date.now();
  let current = 0;
  let switches = 0;
  let missed = 0;
  // How long each switch by link, dialog or launch took, in ms.
  const timings = [];
  const counts = { link: 0, outline: 0, open: 0, launch: 0, outside: 0, menu: 0, idle: 0 };
  try {
    for (let i = 0; i < 400 && !window; i++) {
      check();
      try {
        window = xdotool('search', '--onlyvisible', '--pid', program.pid).split('\n')[0];
      } catch {
        await sleep(50);
      }
    }
    if (!window) throw new Error(`no window\n${output}`);
    await waitTitle(FILES[0], 'the command line');
    xdotool('windowfocus', '--sync', window);
    // The page renders its diagrams and formulas before the user acts.
    await sleep(4000);

    const follow = async (entry) => click(positions.outline[entry]);
    const other = () => (current + 1 + next(FILES.length - 1)) % FILES.length;
    // Each action returns whether it switched the document. An input the
    // program missed (a busy page, a dialog that came late) is skipped and
    // counted; only the program ending or losing its page is a crash.
    const switchedTo = (target, done) => {
      if (done) current = target;
      return done;
    };
    const actions = {
      async link() {
        await follow(0);
        await sleep(700);
        const target = other();
        click(positions.links[target]);
        return switchedTo(target, await waitTitle(FILES[target], 'a link', {
          again: async () => {
            await follow(0);
            await sleep(700);
            click(positions.links[target]);
          },
        }));
      },
      async outline() {
        await follow(1 + next(positions.outline.length - 1));
        await sleep(250);
        await follow(1 + next(positions.outline.length - 1));
        await sleep(400);
        return false;
      },
      async open() {
        const target = other();
        key('ctrl+o');
        const deadline = Date.now() + 10000;
        let dialog = '';
        while (!dialog && Date.now() < deadline) {
          check();
          try {
            dialog = xdotool('search', '--onlyvisible', '--name', '打开 Markdown').split('\n')[0];
          } catch {
            await sleep(50);
          }
        }
        if (!dialog) {
          log('missed: no open dialog');
          return false;
        }
        await sleep(800);
        xdotool('windowfocus', '--sync', dialog);
        // The chooser's location field takes the whole path.
        key('ctrl+l');
        await sleep(400);
        xdotool('type', '--delay', '20', join(folder, FILES[target]));
        await sleep(500);
        key('Return');
        const done = await waitTitle(FILES[target], 'the open dialog', { timeout: 10000 });
        // A dialog left open would keep every later input from the window.
        for (let i = 0; i < 10; i++) {
          let left = '';
          try {
            left = xdotool('search', '--onlyvisible', '--name', '打开 Markdown').split('\n')[0];
          } catch {
            break;
          }
          xdotool('windowfocus', left);
          key('Escape');
          await sleep(500);
        }
        return switchedTo(target, done);
      },
      async launch() {
        const target = other();
        execFileSync(binary, [FILES[target]], { cwd: folder, env, stdio: 'ignore', timeout: 20000 });
        return switchedTo(target, await waitTitle(FILES[target], 'a second launch'));
      },
      async outside() {
        appendFileSync(join(folder, FILES[current]), `\n外部的修改 ${Date.now()}。\n`);
        await sleep(600);
        return true;
      },
      // The reload shortcut: a menu command, then the document again.
      // (Commands that change the layout would move what the clicks aim at.)
      async menu() {
        key('ctrl+r');
        await sleep(600);
        return false;
      },
    };
    // The open dialog is driven by keys too; it is left out of the mix for
    // now, as typing into the chooser under load proved unreliable (a
    // chooser left open then blocks every later click).
    const mix = ['link', 'link', 'link', 'outline', 'launch', 'launch', 'outside', 'menu'];
    for (let step = 1; switches < steps && missed <= steps; step++) {
      check();
      xdotool('windowfocus', window);
      const kind = mix[next(mix.length)];
      const begun = Date.now();
      if (await actions[kind]()) {
        switches++;
        counts[kind]++;
        if (kind !== 'outside') timings.push(Date.now() - begun);
      } else if (!['outline', 'menu'].includes(kind)) {
        missed++;
      } else {
        counts[kind]++;
      }
      if (idleEvery && step % idleEvery === 0) {
        counts.idle++;
        log(`step ${step}: ${switches} switches, resting ${idleMs} ms`);
        await sleep(idleMs);
      }
    }
    await sleep(1000);
    check();
  } catch (error) {
    crashes.push(String(error.message ?? error));
  } finally {
    try {
      process.kill(-program.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    for (let i = 0; i < 50 && !program.exited; i++) await sleep(100);
    try {
      process.kill(-program.pid, 'SIGKILL');
    } catch {
      // already gone
    }
    desktop.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  return { switches, missed, counts, crashes, timings, seconds: (Date.now() - started) / 1000 };
}
