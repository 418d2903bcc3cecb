// Hostile documents rendered in Chromium: none runs script, opens a dialog,
// navigates the page or loads what the page's policy refuses (every report
// of the content policy counts as a failure), clicking every rendered link
// stays on the page, and nothing a document names takes the place of the
// page's own elements or globals.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, pickFile, useHarness, violations } from './harness';
// @ts-expect-error the corpus is plain JavaScript, shared with the native tests
import { hostileDocuments } from '../hostile/corpus.mjs';

interface HostileDocument {
  name: string;
  markdown: string;
}

const documents = hostileDocuments as HostileDocument[];
const harness = useHarness();
const CHUNK = 12;
// Raw HTML that leaves a MathML element open takes the rest of the document
// into it, and the sanitiser drops MathML whole.
const SWALLOWING = new Set(['math mglyph style', 'form math mutation']);

/** Marks the page's own elements and remembers its globals, before any document renders. */
async function markThePage(page: Page): Promise<void> {
  await page.evaluate(() => {
    const own = window as unknown as Record<string, unknown>;
    const ids = [...document.querySelectorAll<HTMLElement>('[id]')].map((element) => {
      (element as unknown as { __own: boolean }).__own = true;
      return element.id;
    });
    const remembered = (target: object, keys: string[]) =>
      new Map(keys.flatMap((key) => {
        try {
          const value = (target as Record<string, unknown>)[key];
          return value !== null && (typeof value === 'object' || typeof value === 'function') ? [[key, value] as const] : [];
        } catch {
          return [];
        }
      }));
    own.__pageIds = ids;
    own.__windowGlobals = remembered(window, Object.getOwnPropertyNames(window));
    const documentKeys: string[] = [];
    for (let prototype = Object.getPrototypeOf(document); prototype; prototype = Object.getPrototypeOf(prototype)) {
      documentKeys.push(...Object.getOwnPropertyNames(prototype));
    }
    own.__documentGlobals = remembered(document, documentKeys);
  });
}

/** What a document changed of the page's own elements and globals. */
function clobbered(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const own = window as unknown as Record<string, unknown>;
    const found: string[] = [];
    for (const id of own.__pageIds as string[]) {
      const element = document.getElementById(id) as unknown as { __own?: boolean } | null;
      if (!element?.__own) found.push(`#${id} is another element`);
      if (document.querySelectorAll(`[id="${CSS.escape(id)}"]`).length !== 1) found.push(`#${id} is not unique`);
    }
    for (const [key, value] of own.__windowGlobals as Map<string, unknown>) {
      if (own[key] !== value) found.push(`window.${key} changed`);
    }
    const documentProperties = document as unknown as Record<string, unknown>;
    for (const [key, value] of own.__documentGlobals as Map<string, unknown>) {
      let now: unknown;
      try {
        now = documentProperties[key];
      } catch {
        continue;
      }
      if (typeof value === 'function' && now !== value) found.push(`document.${key} changed`);
    }
    // Named access: the page's ids still name the page's elements, and no
    // name the page reads as a global has appeared.
    for (const id of own.__pageIds as string[]) {
      const named = own[id] as { __own?: boolean } | undefined;
      if (named !== undefined && !(own.__windowGlobals as Map<string, unknown>).has(id) && !named.__own) found.push(`window.${id} is another element`);
    }
    for (const name of ['ovato', 'state']) {
      if (name in window && !(own.__windowGlobals as Map<string, unknown>).has(name)) found.push(`window.${name} appeared`);
    }
    const article = document.getElementById('markdown')!;
    for (const element of article.querySelectorAll('[id]')) {
      if (!element.id.startsWith('md-')) found.push(`an element of the document has the id ${element.id}`);
    }
    for (const element of article.querySelectorAll('[name]')) found.push(`an element of the document has the name ${element.getAttribute('name')}`);
    if (({} as Record<string, unknown>).polluted !== undefined) found.push('Object.prototype was polluted');
    return found;
  });
}

async function renderDocument(page: Page, index: number, markdown: string): Promise<void> {
  const name = `hostile-${index}.md`;
  await pickFile(page, name, markdown);
  await page.waitForFunction((expected) => document.getElementById('document-title')?.textContent === expected, name);
  // Diagrams and formulas finish after the render; give them their turn.
  await page.waitForTimeout(markdown.includes('```mermaid') ? 1500 : markdown.includes('$') ? 300 : 50);
}

/** Clicks every link and image-map area of the rendered document. */
function clickEveryLink(page: Page): Promise<number> {
  return page.evaluate(() => {
    const links = [...document.querySelectorAll<HTMLElement>('#markdown a, #markdown area')];
    for (const link of links) link.click();
    return links.length;
  });
}

describe('hostile documents in browser mode', () => {
  for (let start = 0; start < documents.length; start += CHUNK) {
    const chunk = documents.slice(start, start + CHUNK);
    it(`documents ${start + 1} to ${start + chunk.length} run nothing, stay on the page and clobber nothing`, async () => {
      const { page, problems } = await openPage(harness(), undefined, async (context) => {
        // No document reaches the network; web images simply fail.
        await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
      });
      const dialogs: string[] = [];
      page.on('dialog', (dialog) => {
        dialogs.push(dialog.message());
        void dialog.dismiss();
      });
      const popups: string[] = [];
      page.context().on('page', (popup) => {
        popups.push(popup.url());
        void popup.close();
      });
      const home = page.url();
      const navigations: string[] = [];
      page.on('framenavigated', (frame) => {
        if (frame === page.mainFrame()) navigations.push(frame.url());
      });
      await markThePage(page);

      for (const [offset, hostile] of chunk.entries()) {
        const label = `${start + offset + 1}: ${hostile.name}`;
        await renderDocument(page, start + offset, hostile.markdown);
        expect(await clobbered(page), label).toEqual([]);
        await clickEveryLink(page);
        await page.waitForTimeout(30);
        expect(await page.evaluate(() => (window as unknown as { __ran?: unknown }).__ran), label).toBeUndefined();
        expect(dialogs, label).toEqual([]);
        expect(page.url(), label).toBe(home);
        expect(navigations, label).toEqual([]);
        expect(await violations(page), label).toEqual([]);
        expect(problems, label).toEqual([]);
        // A web link opens a window of its own, whose request the route refuses.
        for (const url of popups) expect(url, label).toMatch(/^(?:https?:|about:blank|chrome-error:)/);
        // The closing paragraph after the hostile part still reaches the page.
        const closing = `End of ${hostile.name}.`;
        if (hostile.markdown.includes(closing) && !SWALLOWING.has(hostile.name)) expect(await page.textContent('#markdown'), label).toContain(closing);
      }
    }, 120_000);
  }
});
