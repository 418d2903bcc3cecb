/// <reference types="node" />
// Rendering edits in pieces, and long documents progressively in chunks,
// gives what a whole render gives, in Chromium,
// whose HTML parser decides where raw HTML left open ends (see
// tests/support/piece-edits.ts). The renderer and the comparison are built
// into a page of their own; diagrams, formulas and code grammars stay out of
// it, since they are loaded only later, by passes this test never waits for.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { chromium, type Browser } from 'playwright-core';
import { serveFolder, type StaticServer } from './server';
import { packageDocuments } from '../support/package-documents';
// @ts-expect-error the corpus is plain JavaScript, shared with the native tests
import { hostileDocuments } from '../hostile/corpus.mjs';
import type { ChunkReport, EditReport, EditedDocument } from '../support/piece-edits';

const here = dirname(fileURLToPath(import.meta.url));
const DOCUMENTS = 40;
const EDITS = 12;
/** Hostile documents are short; this many make one document with room for pieces. */
const HOSTILE_GROUP = 8;

let folder = '';
let server: StaticServer | undefined;
let browser: Browser | undefined;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'ombrel-pieces-'));
  await build({
    configFile: false,
    logLevel: 'warn',
    root: resolve(here, '../..'),
    build: {
      outDir: folder,
      emptyOutDir: true,
      minify: false,
      lib: { entry: resolve(here, 'pieces-entry.ts'), formats: ['es'], fileName: () => 'pieces.js' },
      rolldownOptions: { external: [/^mermaid/, /^katex/, /^highlight\.js/] },
    },
  });
  writeFileSync(join(folder, 'index.html'), '<!doctype html><html><head><meta charset="utf-8"></head><body><script type="module" src="./pieces.js"></script></body></html>');
  server = await serveFolder(folder);
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe('rendering edits in pieces in Chromium', () => {
  it('gives what a whole render gives, over real documents and random edits', async () => {
    const page = await browser!.newPage();
    await page.goto(server!.url);
    await page.waitForFunction(() => '__checkEdits' in window);
    const documents = packageDocuments(DOCUMENTS, 5000);
    const report = await page.evaluate(
      ([list, edits]) => (window as unknown as { __checkEdits(d: EditedDocument[], e: number): EditReport }).__checkEdits(list, edits),
      [documents, EDITS] as const,
    );
    expect(report.failures).toEqual([]);
    expect(report.pieces / report.edits).toBeGreaterThan(0.5);
  }, 120_000);

  it('gives what a whole render gives for hostile raw HTML, joined into longer documents and edited', async () => {
    const page = await browser!.newPage();
    await page.goto(server!.url);
    await page.waitForFunction(() => '__checkEdits' in window);
    const all = hostileDocuments as { name: string; markdown: string }[];
    const documents: EditedDocument[] = [];
    for (let at = 0; at < all.length; at += HOSTILE_GROUP) {
      const group = all.slice(at, at + HOSTILE_GROUP);
      documents.push({ name: `hostile ${at + 1} to ${at + group.length}`, text: group.map((each) => `## ${each.name}\n\n${each.markdown}`).join('\n\n'), seed: 9000 + at });
    }
    const report = await page.evaluate(
      ([list, edits]) => (window as unknown as { __checkEdits(d: EditedDocument[], e: number): EditReport }).__checkEdits(list, edits),
      [documents, EDITS] as const,
    );
    expect(report.failures).toEqual([]);
    expect(report.pieces).toBeGreaterThan(0);
  }, 120_000);
});

/** The hostile documents, joined a few at a time into documents with room for pieces. */
function hostileGroups(): EditedDocument[] {
  const all = hostileDocuments as { name: string; markdown: string }[];
  const documents: EditedDocument[] = [];
  for (let at = 0; at < all.length; at += HOSTILE_GROUP) {
    const group = all.slice(at, at + HOSTILE_GROUP);
    documents.push({ name: `hostile ${at + 1} to ${at + group.length}`, text: group.map((each) => `## ${each.name}\n\n${each.markdown}`).join('\n\n'), seed: 9000 + at });
  }
  return documents;
}

describe('rendering progressively in chunks in Chromium', () => {
  const check = async (documents: EditedDocument[], edits: number): Promise<ChunkReport> => {
    const page = await browser!.newPage();
    await page.goto(server!.url);
    await page.waitForFunction(() => '__checkChunks' in window);
    return page.evaluate(
      ([list, count]) => (window as unknown as { __checkChunks(d: EditedDocument[], e: number): ChunkReport }).__checkChunks(list, count),
      [documents, edits] as const,
    );
  };

  it('completes the article a whole render gives, over real documents and random edits', async () => {
    const report = await check(packageDocuments(DOCUMENTS, 5000), 4);
    expect(report.failures).toEqual([]);
    // Most renders come in several chunks, so that the seams between them are what is compared.
    expect(report.chunks / report.renders).toBeGreaterThan(2);
  }, 180_000);

  it('completes the article a whole render gives for hostile raw HTML', async () => {
    const report = await check(hostileGroups(), 4);
    expect(report.failures).toEqual([]);
    expect(report.chunks / report.renders).toBeGreaterThan(1.2);
  }, 180_000);

  it('completes the article a whole render gives for long tables, whose plain rows are written a batch at a time and which are cut into parts', async () => {
    // Plain cells with in-document links (to the footnote, which the render
    // resolves, and to a heading), images, reference links and words
    // of both scripts; a table with raw HTML or a formula in a cell, which is
    // written whole; tables at the start, after a paragraph and at the end.
    const plain = (n: number, rows: number) =>
      Array.from({ length: rows }, (_, i) => `| [第${i}项](#${i % 2 ? 'footnote-a' : `notes-${n}`}) | ![图${i}](images/p${i % 3}.png) | word${i} 中文${i} | **粗体** and \`code ${i}\` | [ref][r] |`).join('\n');
    const header = '| 名称 | 图 | 词 | 说明 | 链接 |\n| --- | :-: | --- | ---: | --- |\n';
    const documents: EditedDocument[] = [1, 2, 3].map((n) => ({
      name: `long tables ${n}`,
      seed: 7000 + n,
      text:
        `${header}${plain(n, 30 * n)}\n\n# Tables ${n}\n\nBefore the table, with a note[^a].\n${header}${plain(n, 25)}\n\n## Notes ${n}\n\n` +
        `| a | b |\n| - | - |\n${Array.from({ length: 12 }, (_, i) => `| x${i}<br>y | $${i}$ |`).join('\n')}\n\n[r]: https://example.invalid/\n\n[^a]: The note.\n\n${header}${plain(n, 40)}`,
    }));
    // Tables longer than a part, which every render cuts into the same parts:
    // one of plain cells, written a batch of rows at a time, and one with raw
    // HTML in its cells, written whole.
    const long = 1200;
    documents.push({
      name: 'tables in parts',
      seed: 7010,
      text: `# Parts\n\n${header}${plain(9, long)}\n\n## After\n\n| a | b |\n| - | - |\n${Array.from({ length: long / 2 }, (_, i) => `| x${i}<br>y | z |`).join('\n')}\n\n[r]: https://example.invalid/\n\n[^a]: The note.\n`,
    });
    const report = await check(documents, 4);
    expect(report.failures).toEqual([]);
    expect(report.chunks / report.renders).toBeGreaterThan(2);
  }, 180_000);

  it('completes the article a whole render gives for very long paragraphs, which every render cuts into the same runs', async () => {
    // Words of both scripts with inline elements, a footnote reference and a
    // link to a heading between them, long enough for several runs.
    const paragraph = (n: number) =>
      Array.from({ length: 9000 }, (_, i) => (i % 97 === 0 ? `*重点${i}* [到${n}](#notes-${n}) 注[^a]` : i % 3 ? `word${i}` : `中文句子${i}。`)).join(' ');
    const documents: EditedDocument[] = [1, 2].map((n) => ({
      name: `long paragraphs ${n}`,
      seed: 7100 + n,
      text: `${paragraph(n)}\n\n# Notes ${n}\n\nA short paragraph.\n\n${paragraph(n + 2)}\n\n[^a]: The note.\n`,
    }));
    const report = await check(documents, 4);
    expect(report.failures).toEqual([]);
  }, 180_000);

  it('gives way to a newer render, whose complete article is a whole render', async () => {
    const page = await browser!.newPage();
    await page.goto(server!.url);
    await page.waitForFunction(() => '__checkCancelled' in window);
    // Long enough to take many slices; plain blocks, so that no pass of diagrams or formulas changes the article meanwhile.
    const section = (n: number) => `## Part ${n}\n\nText of part ${n} with a [link][ref] and a note[^n].\n\n- one\n- two\n\n\`\`\`\nconst part = ${n};\n\`\`\`\n`;
    const parts = Array.from({ length: 3000 }, (_, n) => section(n));
    const tail = '\n[ref]: https://example.invalid/\n\n[^n]: The note.\n';
    const first = parts.join('\n') + tail;
    const second = [...parts].reverse().join('\n') + tail;
    const problems = await page.evaluate(
      ([a, b]) => (window as unknown as { __checkCancelled(a: string, b: string): Promise<string[]> }).__checkCancelled(a, b),
      [first, second] as const,
    );
    expect(problems).toEqual([]);
  }, 120_000);

  it('completes a whole render after the first screen of a leading piece, taken over or not', async () => {
    const page = await browser!.newPage();
    await page.goto(server!.url);
    await page.waitForFunction(() => '__checkLead' in window);
    const section = (n: number) => `## Part ${n}\n\nText of part ${n} with a [link][ref] and a note[^n].\n\n| a | b |\n|---|---|\n| ${n} | x |\n`;
    const body = Array.from({ length: 2500 }, (_, n) => section(n)).join('\n') + '\n[ref]: https://example.invalid/\n\n[^n]: The note.\n';
    const leadOf = (text: string) => text.slice(0, text.indexOf('\n', 60_000) + 1);
    const frontMatter = `---\ntitle: Long\n\n${Array.from({ length: 3000 }, (_, n) => `key${n}: a line of the front matter\n`).join('\n')}---\n`;
    // What follows the piece, what happened in between, and whether the render takes the first screen over.
    const cases: [string, string, string, 'nothing' | 'a render of another text', boolean][] = [
      ['the whole text follows its piece', leadOf(body), body, 'nothing', true],
      ['another text follows the piece', leadOf(body), body.replaceAll('Part', 'Chapter'), 'nothing', false],
      ['an edit was rendered in between', leadOf(body), body, 'a render of another text', false],
      ['front matter ends past the piece', leadOf(frontMatter + body), frontMatter + body, 'nothing', false],
    ];
    for (const [what, lead, text, between, takenOver] of cases) {
      const problems = await page.evaluate(
        ([l, t, b, o]) =>
          (window as unknown as { __checkLead(l: string, t: string, b: string, o: boolean): Promise<string[]> }).__checkLead(l, t, b, o),
        [lead, text, between, takenOver] as const,
      );
      expect(problems, what).toEqual([]);
    }
  }, 120_000);

  it('ends a render whose step throws, and the next render completes', async () => {
    const page = await browser!.newPage();
    await page.goto(server!.url);
    await page.waitForFunction(() => '__checkFailed' in window);
    const text = Array.from({ length: 2000 }, (_, n) => `## Part ${n}\n\nText of part ${n}.\n`).join('\n');
    const problems = await page.evaluate((t) => (window as unknown as { __checkFailed(t: string): Promise<string[]> }).__checkFailed(t), text);
    expect(problems).toEqual([]);
  }, 120_000);
});
