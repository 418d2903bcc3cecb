// Rendering benchmark of the reader page, run in Debian's Chromium against
// the built page (browser mode). For mixed Markdown documents of about 1 MB
// and 3 MB it prints the full render time (the "ombrel-markdown" measure, up
// to the "ombrel-render-done" mark) and a floor measured in the same page:
// marked.parse of the same text plus assigning the HTML to a detached
// element's innerHTML. The target is a ratio of at most 2.5. For an 8 MiB
// document it prints the render time and the longest task that blocked the
// page while it was opened.
//
// Run from the repository root: node bench/render.mjs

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

const RUNS = 7;

// ---------------------------------------------------------------- documents

function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const pick = (list) => list[Math.floor(next() * list.length)];
  return { next, pick };
}

const HAN = '的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研质';
const WORDS = 'reader quiet markdown document outline render paragraph window folder render theme value focus margin syntax layout editor preview scroll anchor table column footnote diagram formula'.split(' ');

function sentence(random) {
  const parts = [];
  const length = 3 + Math.floor(random.next() * 5);
  for (let i = 0; i < length; i++) {
    if (random.next() < 0.35) {
      const count = 1 + Math.floor(random.next() * 4);
      parts.push(Array.from({ length: count }, () => random.pick(WORDS)).join(' '));
    } else {
      let han = '';
      const count = 4 + Math.floor(random.next() * 12);
      for (let j = 0; j < count; j++) han += HAN[Math.floor(random.next() * HAN.length)];
      parts.push(han);
    }
  }
  const decorated = parts.map((part) => {
    const roll = random.next();
    if (roll < 0.06) return `**${part}**`;
    if (roll < 0.1) return `*${part}*`;
    if (roll < 0.14) return `\`${part.split(' ')[0]}\``;
    if (roll < 0.17) return `[${part}](https://example.com/${random.pick(WORDS)})`;
    return part;
  });
  return decorated.join('，') + '。';
}

function paragraph(random, footnotes) {
  let text = Array.from({ length: 2 + Math.floor(random.next() * 4) }, () => sentence(random)).join('');
  if (random.next() < 0.15) {
    footnotes.count += 1;
    text += `[^n${footnotes.count}]`;
    footnotes.definitions.push(`[^n${footnotes.count}]: ${sentence(random)}`);
  }
  return text;
}

const CODE = {
  js: 'function render(text, container) {\n  const tokens = lex(text);\n  for (const token of tokens) {\n    container.append(token.html);\n  }\n  return tokens.length;\n}',
  python: 'def count(text: str) -> int:\n    total = 0\n    for line in text.splitlines():\n        total += len(line.split())\n    return total',
  rust: 'fn main() {\n    let words: Vec<&str> = "a b c".split(\' \').collect();\n    println!("{}", words.len());\n}',
  sql: 'SELECT name, count(*) AS total\nFROM documents\nWHERE opened_at > now() - interval \'7 days\'\nGROUP BY name\nORDER BY total DESC;',
};

function block(random, footnotes, index) {
  const roll = random.next();
  if (index % 12 === 0) return `${'#'.repeat(1 + Math.floor(random.next() * 3))} ${sentence(random).slice(0, 24)}`;
  if (roll < 0.55) return paragraph(random, footnotes);
  if (roll < 0.7) {
    const ordered = random.next() < 0.4;
    return Array.from({ length: 3 + Math.floor(random.next() * 4) }, (_, i) => `${ordered ? `${i + 1}.` : '-'} ${sentence(random)}`).join('\n');
  }
  if (roll < 0.8) {
    const rows = Array.from({ length: 3 + Math.floor(random.next() * 6) }, () =>
      `| ${random.pick(WORDS)} | v${Math.floor(random.next() * 10)}.${Math.floor(random.next() * 10)} | ${sentence(random).slice(0, 12)} | ${Math.floor(random.next() * 100)}% | ${random.pick(WORDS)} |`,
    );
    return ['| 名称 | 版本 | 说明 | 进度 | 备注 |', '| --- | --- | --- | --- | --- |', ...rows].join('\n');
  }
  if (roll < 0.9) {
    const language = random.pick(Object.keys(CODE));
    return '```' + language + '\n' + CODE[language] + '\n```';
  }
  return '> ' + sentence(random);
}

/** A document of at most `bytes` bytes of UTF-8, footnote definitions included. */
function documentOfSize(bytes, seed) {
  const random = generator(seed);
  const footnotes = { count: 0, definitions: [] };
  const blocks = [];
  let size = 0;
  for (let index = 0; ; index++) {
    const definitions = footnotes.definitions.length;
    const text = block(random, footnotes, index);
    const added = Buffer.byteLength(text) + 2 + footnotes.definitions.slice(definitions).reduce((sum, line) => sum + Buffer.byteLength(line) + 1, 0);
    if (size + added > bytes) {
      footnotes.definitions.length = definitions;
      break;
    }
    blocks.push(text);
    size += added;
  }
  return blocks.join('\n\n') + '\n\n' + footnotes.definitions.join('\n') + '\n';
}

// ---------------------------------------------------------------- page

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

async function serve() {
  const dist = join(frontend, 'dist');
  const marked = join(frontend, 'node_modules', 'marked', 'lib', 'marked.esm.js');
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path === '/bench/marked.js' ? marked : normalize(join(dist, path === '/' ? 'index.html' : path));
    if (file !== marked && !file.startsWith(dist + sep)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * Opens the text held in the page as a picked file, as the open button does
 * in browser mode, and returns the render time of that opening.
 */
async function renderOnce(page, name) {
  const before = await page.evaluate(() => performance.getEntriesByName('ombrel-markdown', 'measure')[0]?.startTime ?? -1);
  await page.evaluate((fileName) => {
    const input = document.getElementById('file-input');
    const transfer = new DataTransfer();
    transfer.items.add(new File([window.__benchText], fileName, { type: 'text/markdown' }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change'));
  }, name);
  await page.waitForFunction(
    (previous) => {
      const entry = performance.getEntriesByName('ombrel-markdown', 'measure')[0];
      return entry !== undefined && entry.startTime !== previous;
    },
    before,
    { timeout: 300_000, polling: 100 },
  );
  const duration = await page.evaluate(() => performance.getEntriesByName('ombrel-markdown', 'measure')[0].duration);
  await settle(page);
  return duration;
}

/** Waits until the page has been idle for a moment. */
function settle(page) {
  return page.evaluate(() => new Promise((done) => setTimeout(() => requestIdleCallback(() => done(), { timeout: 5000 }), 300)));
}

async function floorOnce(page) {
  return page.evaluate(async () => {
    const { marked } = await import('/bench/marked.js');
    const text = window.__benchText;
    const start = performance.now();
    const html = marked.parse(text);
    const element = document.createElement('div');
    element.innerHTML = html;
    return performance.now() - start;
  });
}

async function longestTask(page, name) {
  await page.evaluate(() => {
    window.__longest = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longest = Math.max(window.__longest, entry.duration);
    }).observe({ type: 'longtask' });
  });
  const render = await renderOnce(page, name);
  await page.evaluate(() => new Promise((done) => setTimeout(done, 1500)));
  return { render, longest: await page.evaluate(() => window.__longest) };
}

async function main() {
  execSync('node tests/browser/ensure-build.mjs', { cwd: frontend, stdio: 'inherit' });
  const { server, url } = await serve();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    await page.goto(url);
    await page.waitForSelector('#empty-state');

    console.log('Ombrel page rendering, median of %d runs after one warm-up (Chromium, browser mode)', RUNS);
    console.log('document         size   full render   floor (parse + innerHTML)   ratio');
    for (const [label, bytes, seed] of [['mixed 1 MB', 1_000_000, 7], ['mixed 3 MB', 3_000_000, 11]]) {
      const text = documentOfSize(bytes, seed);
      await page.evaluate((value) => (window.__benchText = value), text);
      const full = [];
      const floor = [];
      await renderOnce(page, 'bench.md');
      await floorOnce(page);
      for (let run = 0; run < RUNS; run++) {
        full.push(await renderOnce(page, 'bench.md'));
        floor.push(await floorOnce(page));
      }
      const fullMs = median(full);
      const floorMs = median(floor);
      console.log(
        '%s  %s MB  %s ms  %s ms                  %s',
        label.padEnd(14),
        (Buffer.byteLength(text) / 1e6).toFixed(2),
        fullMs.toFixed(0).padStart(8),
        floorMs.toFixed(0).padStart(8),
        (fullMs / floorMs).toFixed(2),
      );
    }

    const large = documentOfSize(8_388_608 - 16, 13);
    await page.evaluate((value) => (window.__benchText = value), large);
    const { render, longest } = await longestTask(page, 'large.md');
    console.log(
      '8 MiB document (%s MB): render %s ms; longest blocking task while opening %s ms',
      (Buffer.byteLength(large) / 1e6).toFixed(2),
      render.toFixed(0),
      longest.toFixed(0),
    );
  } finally {
    await browser.close();
    server.close();
  }
}

await main();
