/// <reference types="node" />
// The browser tests' harness: Debian's Chromium driven by playwright-core
// against the built page served from dist/, one browser per test file.

import { afterAll, afterEach, beforeAll } from 'vitest';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';
import { readFileSync } from 'node:fs';
import { serveFolder, type StaticServer } from './server';

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = resolve(here, '../../dist');

/** The stand-in for the desktop program's runtime object, injected before the page's scripts. */
export const fakeRuntime = readFileSync(resolve(here, 'fake-runtime.js'), 'utf8');

export function fixture(name: string): string {
  return readFileSync(resolve(here, 'fixtures', name), 'utf8');
}

/** The recovery key and asset token the fake documents carry. */
export const TOKEN = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';

/** A document as the back end publishes it; `fields` replace the defaults. */
export function readerDocument(fields: Record<string, unknown> = {}) {
  return {
    name: 'notes.md',
    path: '/home/reader/notes.md',
    markdown: '# Notes\n\nFirst text.\n',
    updatedAt: '2025-03-01T09:30:00+08:00',
    revision: 3,
    assetBase: '',
    resourceRoot: '/home/reader',
    watching: true,
    error: '',
    replaceDraft: false,
    recoveryKey: TOKEN,
    ...fields,
  };
}

export interface Harness {
  browser: Browser;
  server: StaticServer;
  /** Contexts opened by the running test; closed after it. */
  contexts: BrowserContext[];
}

export async function startHarness(): Promise<Harness> {
  const server = await serveFolder(DIST);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  });
  return { browser, server, contexts: [] };
}

/** Closes the pages of the test that just ran, so that they stop working in the background. */
export async function closePages(harness: Harness | undefined): Promise<void> {
  const contexts = harness?.contexts.splice(0) ?? [];
  await Promise.all(contexts.map((context) => context.close()));
}

export async function stopHarness(harness: Harness | undefined): Promise<void> {
  await harness?.browser.close();
  await harness?.server.close();
}

/**
 * One browser and server for the test file, started before its first test
 * and stopped after its last; each test's pages are closed when it ends.
 */
export function useHarness(): () => Harness {
  let harness: Harness | undefined;
  beforeAll(async () => {
    harness = await startHarness();
  });
  afterEach(async () => {
    await closePages(harness);
  });
  afterAll(async () => {
    await stopHarness(harness);
  });
  return () => harness!;
}

export interface OpenedPage {
  page: Page;
  /** Every URL the page requested, in order. */
  requests: string[];
  /** Content-Security-Policy violations and uncaught page errors. */
  problems: string[];
}

/**
 * Opens the page; `init` runs in the page before its own scripts and
 * `prepare` may set up the context (routes) before the page loads.
 */
export async function openPage(
  harness: Harness,
  init?: string,
  prepare?: (context: BrowserContext) => Promise<void>,
): Promise<OpenedPage> {
  const context = await harness.browser.newContext({ viewport: { width: 1280, height: 860 } });
  harness.contexts.push(context);
  await prepare?.(context);
  const page = await context.newPage();
  const requests: string[] = [];
  const problems: string[] = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) problems.push(`console: ${message.text()}`);
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      const list = ((window as unknown as { __violations?: string[] }).__violations ??= []);
      list.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  // Every toast shown is written down, so that a test still reads a toast
  // that came and went while the machine was too busy to look in time.
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __toasts: string[] }).__toasts = seen;
    let shown = false;
    new MutationObserver(() => {
      const toast = document.getElementById('toast');
      const visible = !!toast && !toast.hidden;
      const text = toast?.textContent ?? '';
      if (visible && (!shown || text !== seen[seen.length - 1])) seen.push(text);
      shown = visible;
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['hidden'] });
  });
  if (init) await page.addInitScript(init);
  await page.goto(harness.server.url);
  await page.waitForSelector('#app > .toolbar', { state: 'attached' });
  return { page, requests, problems };
}

/** Picks a file in the page's file input, as the open button does in browser mode. */
export async function pickFile(page: Page, name: string, content: string | Buffer, mimeType = 'text/markdown'): Promise<void> {
  await page.setInputFiles('#file-input', { name, mimeType, buffer: Buffer.isBuffer(content) ? content : Buffer.from(content) });
}

export async function violations(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __violations?: string[] }).__violations ?? []);
}

/** The toast on screen, or the last one shown since the previous call if it has gone again. */
export async function toastText(page: Page): Promise<string> {
  return page.evaluate(async () => {
    const record = window as unknown as { __toasts: string[]; __toastsRead?: number };
    const toast = document.getElementById('toast')!;
    for (let waited = 0; toast.hidden && record.__toasts.length <= (record.__toastsRead ?? 0); waited += 20) {
      if (waited > 30000) throw new Error('no toast');
      await new Promise((done) => setTimeout(done, 20));
    }
    record.__toastsRead = record.__toasts.length;
    return toast.hidden ? record.__toasts[record.__toasts.length - 1] : (toast.textContent ?? '');
  });
}

/**
 * The toast's text once it says `expected`, or what it says after the wait
 * when it never does: for work that shows a toast of its own while it runs,
 * so that the answer is read after it and not the notice before it.
 */
export async function toastSaying(page: Page, expected: string): Promise<string> {
  try {
    await page.waitForFunction((text) => document.getElementById('toast')?.textContent === text, expected, { timeout: 10_000 });
    return expected;
  } catch {
    return (await page.textContent('#toast')) ?? '';
  }
}

/** How far down the editor's text the first occurrence of `text` starts: the height of the text before it. */
export function editorOffsetOf(page: Page, text: string): Promise<number> {
  return page.evaluate((needle) => {
    const editor = document.getElementById('editor') as HTMLTextAreaElement;
    const probe = editor.cloneNode() as HTMLTextAreaElement;
    probe.value = editor.value.slice(0, editor.value.indexOf(needle));
    probe.style.height = '0';
    editor.parentElement!.append(probe);
    const style = getComputedStyle(editor);
    const offset = probe.scrollHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    probe.remove();
    return offset;
  }, text);
}
