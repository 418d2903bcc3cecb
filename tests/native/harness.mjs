// Starts the real program in its own scratch home and drives its page from
// outside through WebKit's remote inspector: evaluate expressions in the
// page and wait for conditions. Needs a display (Xvfb) and Node's WebSocket.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A small opaque grey PNG of the given size.
export function png(width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width * 3 + 1)] = 0;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An X server of the program's own, so that programs of tests that run side
// by side never cover each other's windows or take each other's keys. The
// number is drawn at random from a wide range rather than taken as the
// lowest free one: a server that has just ended may still be removing the
// socket of its number, and a new server that took the same number would
// lose its socket to it and leave the program with no display.
export async function startDisplay(extra = []) {
  for (let attempt = 0; attempt < 20; attempt++) {
    const wanted = 1000 + Math.floor(Math.random() * 30000);
    const server = spawn('Xvfb', [`:${wanted}`, '-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', ...extra], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let number = '';
    server.stdio[3].on('data', (chunk) => (number += chunk));
    for (let i = 0; i < 400 && !number.includes('\n') && server.exitCode === null; i++) await sleep(25);
    if (number.includes('\n')) {
      // Whatever way the test ends, its X server ends with it.
      process.on('exit', () => server.kill());
      return { name: `:${number.trim()}`, server };
    }
    // The number was taken (the server ends at once) or the server hangs.
    server.kill();
  }
  throw new Error('Xvfb did not start');
}

// A session bus of the test's own, as a desktop session has. Services it
// starts (the accessibility bus among them) keep their sockets in a runtime
// folder of this bus alone: by default they are named after the display
// number, which tests running side by side reuse, and one test's service
// ending would remove another's socket.
export async function startSessionBus() {
  const runtime = mkdtempSync(join(tmpdir(), 'ombrel-bus-'));
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, XDG_RUNTIME_DIR: runtime },
  });
  let output = '';
  daemon.stdout.on('data', (chunk) => (output += chunk));
  for (let i = 0; i < 200 && !output.includes('\n') && daemon.exitCode === null; i++) await sleep(25);
  const address = output.split('\n')[0].trim();
  const stop = () => {
    daemon.kill();
    rmSync(runtime, { recursive: true, force: true });
  };
  process.on('exit', stop);
  if (!address) {
    stop();
    throw new Error('the session bus did not start');
  }
  return { daemon, address, stop };
}

export class Program {
  // Starts `binary` with `args` in `cwd`; the home and data folders are fresh.
  // With `launcher`, `binary` is a command that starts the program and ends
  // (such as "gio launch"): its end is not the program's, and the program,
  // in the launcher's process group, is stopped with it.
  static async start(binary, args = [], { cwd, env = {}, launcher = false } = {}) {
    const home = mkdtempSync(join(tmpdir(), 'ombrel-native-'));
    for (const dir of ['config', 'data', 'cache', 'runtime']) mkdirSync(join(home, dir), { mode: 0o700 });
    const port = await freePort();
    const display = await startDisplay();
    const spawnedAt = Date.now();
    const child = spawn(binary, args, {
      cwd: cwd ?? home,
      env: {
        ...process.env,
        HOME: home,
        XDG_CONFIG_HOME: join(home, 'config'),
        XDG_DATA_HOME: join(home, 'data'),
        XDG_CACHE_HOME: join(home, 'cache'),
        XDG_RUNTIME_DIR: join(home, 'runtime'),
        // No session bus: the program runs alone, whatever else runs here.
        DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent',
        WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
        DISPLAY: display.name,
        ...env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
      // A group of its own, so that stopping ends WebKit's helper processes too.
      detached: true,
    });
    const program = new Program(child, home, port, { launcher });
    program.display = display;
    program.spawnedAt = spawnedAt;  // wall-clock milliseconds, for start-up figures
    await program.connect();
    await program.waitFor(`typeof ovato === 'object' && location.protocol === 'ombrel:' && document.readyState === 'complete'`,
      { what: 'the page' });
    return program;
  }

  constructor(child, home, port, { launcher = false } = {}) {
    this.child = child;
    this.home = home;
    this.port = port;
    this.output = '';
    this.exited = null;
    child.stdout.on('data', (chunk) => (this.output += chunk));
    child.stderr.on('data', (chunk) => (this.output += chunk));
    child.on('exit', (code, signal) => {
      if (!launcher) this.exited = { code, signal };
      else if (code !== 0) this.exited = { code, signal, launcher: true };
    });
    this.nextId = 1;
    this.pending = new Map();
  }

  // Another page of the same program, such as the update window's, found by
  // the address the inspector lists for it; it is evaluated like the first.
  async page(address, timeout = 15000) {
    const other = Object.create(Program.prototype);
    Object.assign(other, { port: this.port, output: '', exited: null, nextId: 1, pending: new Map() });
    await other.connect(timeout, address);
    return other;
  }

  async connect(timeout = 30000, address = null) {
    const deadline = Date.now() + timeout;
    let socketPath = null;
    // The listing gives each page's address and then its socket.
    const escaped = address?.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    const pattern = address ? new RegExp(`targeturl">${escaped}</div>.*?(/socket/\\d+/\\d+/WebPage)`) : /(\/socket\/\d+\/\d+\/WebPage)/;
    while (!socketPath) {
      if (this.exited) throw new Error(`program exited early: ${JSON.stringify(this.exited)}\n${this.output}`);
      if (Date.now() > deadline) throw new Error(`no inspectable page${address ? ` at ${address}` : ''}\n${this.output}`);
      try {
        const index = await (await fetch(`http://127.0.0.1:${this.port}/`)).text();
        socketPath = index.match(pattern)?.[1] ?? null;
      } catch {
        // The inspector server is not up yet.
      }
      if (!socketPath) await sleep(100);
    }
    this.socket = new WebSocket(`ws://127.0.0.1:${this.port}${socketPath}`);
    this.target = null;
    this.socket.onmessage = (event) => this.receive(JSON.parse(event.data));
    // A program that ends or hangs fails the waiting evaluation instead of
    // leaving the test waiting for ever.
    this.socket.onclose = () => {
      for (const settle of this.pending.values()) settle({ error: 'the inspector connection closed' });
      this.pending.clear();
    };
    await new Promise((resolve, reject) => {
      this.socket.onopen = resolve;
      this.socket.onerror = () => reject(new Error('inspector socket failed'));
    });
    // A page that is being loaded again (after its process ended) may not
    // be a target yet on a connection made meanwhile: such a connection is
    // made again.
    const retryAt = Date.now() + 3000;
    while (!this.target) {
      if (Date.now() > deadline) throw new Error('no inspector target');
      if (Date.now() > retryAt) {
        this.socket.onclose = null;
        this.socket.close();
        return this.connect(deadline - Date.now(), address);
      }
      await sleep(20);
    }
  }

  receive(message) {
    if (message.method === 'Target.targetCreated') {
      this.target = message.params.targetInfo.targetId;
    } else if (message.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(message.params.message);
      const resolve = this.pending.get(inner.id);
      if (resolve) {
        this.pending.delete(inner.id);
        resolve(inner);
      }
    }
  }

  // Evaluates `expression` in the page and returns its value (JSON-like values only).
  async evaluate(expression) {
    const id = this.nextId++;
    const reply = new Promise((resolve) => this.pending.set(id, resolve));
    this.socket.send(JSON.stringify({
      id,
      method: 'Target.sendMessageToTarget',
      params: {
        targetId: this.target,
        message: JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }),
      },
    }));
    let timer;
    const answer = await Promise.race([reply, new Promise((resolve) => {
      timer = setTimeout(() => {
        this.pending.delete(id);
        resolve({ error: `no answer within 60 s to ${expression.slice(0, 80)}` });
      }, 60000);
    })]);
    clearTimeout(timer);
    if (answer.error) throw new Error(`evaluate failed: ${JSON.stringify(answer.error)}`);
    if (answer.result.wasThrown) throw new Error(`page threw: ${JSON.stringify(answer.result.result)}`);
    return answer.result.result.value;
  }

  // Polls `expression` until it is truthy; returns its value.
  async waitFor(expression, { timeout = 15000, what = expression } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (this.exited) throw new Error(`program exited while waiting for ${what}\n${this.output}`);
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}\n${this.output}`);
      await sleep(50);
    }
  }

  // Runs a promise-returning expression in the page; its outcome is parked in
  // a global and polled, since the inspector cannot await promises.
  async call(expression, options) {
    const slot = `__native${this.nextId++}`;
    await this.evaluate(`(${expression}).then((v) => { window.${slot} = { ok: true, v }; },
      (e) => { window.${slot} = { ok: false, e: String(e && e.message || e) }; }), 0`);
    const outcome = await this.waitFor(`window.${slot}`, options);
    if (!outcome.ok) throw new Error(outcome.e);
    return outcome.v;
  }

  signalGroup(signal) {
    try {
      process.kill(-this.child.pid, signal);
    } catch {
      // The group is gone already.
    }
  }

  // Runs xdotool against the display the program shows on.
  xdotool(...args) {
    return execFileSync('xdotool', args.map(String), {
      encoding: 'utf8',
      env: { ...process.env, DISPLAY: this.display.name },
    }).trim();
  }

  // The program's window, given the keyboard focus, so that keys and clicks
  // reach it as they would from the user.
  async focusWindow() {
    for (let i = 0; i < 100 && !this.window; i++) {
      try {
        this.window = this.xdotool('search', '--onlyvisible', '--pid', this.child.pid).split('\n')[0];
      } catch {
        await sleep(50);  // not mapped yet
      }
    }
    if (!this.window) throw new Error('no visible window');
    // Other programs' windows may share the display: raised on top, so that
    // a click lands on this one.
    this.xdotool('windowraise', this.window);
    this.xdotool('windowfocus', '--sync', this.window);
    return this.window;
  }

  // Presses keys in the focused window, such as 'ctrl+shift+o'.
  async press(...keys) {
    await this.focusWindow();
    this.xdotool('key', '--clearmodifiers', ...keys);
  }

  // Clicks with the pointer in the middle of the first element matching
  // `selector`; the page sits below the window's menu bar.
  async click(selector) {
    const window = await this.focusWindow();
    const box = await this.evaluate(`(() => {
      const rect = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2, inner: innerHeight };
    })()`);
    const height = Number(/HEIGHT=(\d+)/.exec(this.xdotool('getwindowgeometry', '--shell', window))[1]);
    const top = height - box.inner;
    this.xdotool('mousemove', '--window', window, Math.round(box.x), Math.round(top + box.y), 'click', '1');
  }

  // The visible windows of the program whose title is exactly `title`.
  windowsTitled(title) {
    try {
      return this.xdotool('search', '--onlyvisible', '--pid', this.child.pid, '--name', `^${title}$`)
        .split('\n').filter(Boolean);
    } catch {
      return [];  // xdotool fails when nothing matches
    }
  }

  // Waits for the toolkit's save dialog titled `title` and answers it as
  // the user would: the whole name field replaced by `path`, then Enter.
  // While a page dialog of the same title is open, the main window matches
  // the title too: `before`, the windows of that title taken before the
  // save dialog was asked for, are never taken for it.
  async answerSaveDialog(title, path, { timeout = 15000, before = [] } = {}) {
    const deadline = Date.now() + timeout;
    let dialog;
    while (!(dialog = this.windowsTitled(title).find((id) => !before.includes(id)))) {
      if (this.exited) throw new Error(`program exited while waiting for the dialog "${title}"\n${this.output}`);
      if (Date.now() > deadline) throw new Error(`no dialog "${title}"\n${this.output}`);
      await sleep(100);
    }
    // Typing before the dialog has settled loses keys.
    await sleep(500);
    this.xdotool('windowfocus', '--sync', dialog);
    this.xdotool('key', '--clearmodifiers', 'ctrl+a');
    this.xdotool('type', '--delay', '10', path);
    await sleep(200);
    this.xdotool('key', 'Return');
    return dialog;
  }

  async stop() {
    this.socket?.close();
    this.signalGroup('SIGTERM');
    for (let i = 0; i < 50 && !this.exited; i++) await sleep(100);
    this.signalGroup('SIGKILL');
    this.display?.server.kill();
    rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

// Runs named checks in order, then `cleanup`, and ends the process with
// their verdict.
export async function run(checks, cleanup = async () => {}) {
  let failed = 0;
  for (const [name, check] of checks) {
    const started = Date.now();
    try {
      await check();
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed++;
      console.log(`FAIL ${name}\n${error.stack ?? error}`);
    }
  }
  await cleanup();
  process.exit(failed ? 1 : 0);
}
