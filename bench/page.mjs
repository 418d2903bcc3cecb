// What the editing benchmarks share: the built page served from dist/ and
// opened in Debian's Chromium (browser mode), generated Markdown documents,
// and a median.

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { execSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const repository = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const frontend = join(repository, 'frontend');
const require = createRequire(join(frontend, 'package.json'));
const { chromium } = require('playwright-core');

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const HAN = '的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原';
const WORDS = 'quiet markdown document outline render paragraph window folder theme value focus margin syntax layout editor preview scroll anchor table column footnote diagram formula'.split(' ');

/**
 * Mixed Chinese and English Markdown (headings, paragraphs with inline
 * markup, lists, code blocks, quotes) of exactly `length` characters, or with
 * `bytes` of at most `length` bytes of UTF-8. Every `every`-th sentence
 * carries `word`, so its count can be chosen.
 */
export function markdownOfLength(length, { seed = 7, word = null, every = 0, bytes = false } = {}) {
  const random = generator(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  let sentences = 0;
  const sentence = () => {
    const parts = [];
    for (let i = 0, n = 3 + Math.floor(random() * 5); i < n; i++) {
      if (random() < 0.35) parts.push(Array.from({ length: 1 + Math.floor(random() * 3) }, () => pick(WORDS)).join(' '));
      else parts.push(Array.from({ length: 4 + Math.floor(random() * 10) }, () => pick(HAN)).join(''));
    }
    sentences += 1;
    if (word && every && sentences % every === 0) parts.push(`**${word}**`);
    return parts.map((part) => (random() < 0.08 ? `**${part}**` : random() < 0.05 ? `\`${part}\`` : part)).join('，') + '。';
  };
  const blocks = [];
  let size = 0;
  for (let index = 0; size < length; index++) {
    const roll = random();
    let block;
    if (index % 10 === 0) block = `## ${sentence().slice(0, 20)}`;
    else if (roll < 0.65) block = Array.from({ length: 2 + Math.floor(random() * 3) }, sentence).join('');
    else if (roll < 0.8) block = Array.from({ length: 3 }, () => `- ${sentence()}`).join('\n');
    else if (roll < 0.9) block = '```js\nconst value = render(text);\nconsole.log(value.length);\n```';
    else block = `> ${sentence()}`;
    blocks.push(block);
    size += (bytes ? Buffer.byteLength(block) : block.length) + 2;
  }
  const text = blocks.join('\n\n');
  if (!bytes) return text.slice(0, length);
  let cut = Math.min(text.length, length);
  while (Buffer.byteLength(text.slice(0, cut)) > length) cut -= 1000;
  return text.slice(0, cut);
}

/**
 * The built page: frontend/dist, or the folder OMBREL_PAGE_DIST names (another
 * build of the page, to compare with in the same session).
 */
function pageDist() {
  return process.env.OMBREL_PAGE_DIST ? resolve(process.env.OMBREL_PAGE_DIST) : join(frontend, 'dist');
}

/**
 * Serves the built page, and each of `extra`'s paths from the file it names
 * (a library the measuring code loads beside the page, say).
 */
export async function serve(extra = {}) {
  const dist = pageDist();
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = Object.hasOwn(extra, path) ? extra[path] : normalize(join(dist, path === '/' ? 'index.html' : path));
    if (!Object.hasOwn(extra, path) && !file.startsWith(dist + sep)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

/**
 * Builds the page if needed, serves it (with `extra`'s paths, as `serve`
 * does) and opens it; `run(page)` does the measuring.
 */
export async function withPage(run, extra = {}) {
  if (!process.env.OMBREL_PAGE_DIST) execSync('node tests/browser/ensure-build.mjs', { cwd: frontend, stdio: 'inherit' });
  const { server, url } = await serve(extra);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    await page.goto(url);
    await page.waitForSelector('#empty-state');
    await run(page);
  } finally {
    await browser.close();
    server.close();
  }
}

/** Opens `text` as a picked file, as the open button does in browser mode, and waits for its render. */
export async function openText(page, name, text) {
  await page.evaluate(
    ([fileName, value]) => {
      const input = document.getElementById('file-input');
      const transfer = new DataTransfer();
      transfer.items.add(new File([value], fileName, { type: 'text/markdown' }));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change'));
    },
    [name, text],
  );
  await page.waitForFunction(() => document.getElementById('document-shell') && !document.getElementById('document-shell').hidden,
    null, { timeout: 300_000, polling: 100 });
  await settle(page);
}

/** Waits until the page has been idle for a moment. */
export function settle(page) {
  return page.evaluate(() => new Promise((done) => setTimeout(() => requestIdleCallback(() => done(), { timeout: 5000 }), 300)));
}
