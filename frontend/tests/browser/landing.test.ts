// Jumps to a heading and restored reading positions land where they aim
// while the images above the target are still loading and taking their size.
import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { fakeRuntime, openPage, pickFile, useHarness } from './harness';

const harness = useHarness();

const paragraph = '这一段只是为了让文档足够长，好让阅读区域可以滚动。'.repeat(6);

/** Images whose height is known only once they arrive, each later than the one before. */
async function slowImages(context: BrowserContext): Promise<void> {
  await context.route('https://images.test/**', async (route) => {
    const n = Number(/(\d+)\.svg/.exec(route.request().url())?.[1] ?? 0);
    await new Promise((done) => setTimeout(done, 600 + n * 150));
    await route.fulfill({
      contentType: 'image/svg+xml',
      headers: { 'Cache-Control': 'no-store' },
      body: `<svg xmlns="http://www.w3.org/2000/svg" width="600" height="420"><rect width="600" height="420" fill="#8a8"/></svg>`,
    });
  });
}

/** Sections with images before the target, and enough text after it to scroll it to the top. */
function illustrated(version = 1): string {
  const figures = Array.from({ length: 8 }, (_, n) => `## 图 ${n}\n\n![图 ${n}](https://images.test/${n}.svg?v=${version})\n\n${paragraph}\n\n`).join('');
  return `# 图文\n\n${paragraph}\n\n${figures}## 目标\n\n${paragraph}\n\n${`${paragraph}\n\n`.repeat(30)}## 尾声\n\n完。\n`;
}

/**
 * The target heading's distance below the top of the reading area once the
 * scrolling has come to rest and every image near the view has arrived.
 */
async function settledTop(page: Page): Promise<number> {
  return page.evaluate(async () => {
    const reader = document.getElementById('reader')!;
    const top = () => document.getElementById('md-目标')!.getBoundingClientRect().top - reader.getBoundingClientRect().top;
    const pending = () =>
      [...document.querySelectorAll<HTMLImageElement>('#markdown img')].some((image) => {
        // Images far from the view stay unloaded; the ones near it must have arrived.
        const box = image.getBoundingClientRect();
        return Math.abs(box.top) < 2000 && !(image.complete && image.naturalWidth > 0);
      });
    let last = NaN;
    let still = 0;
    for (let waited = 0; still < 5; waited += 100) {
      if (waited > 20_000) throw new Error('the view never came to rest');
      await new Promise((done) => setTimeout(done, 100));
      const now = top();
      still = !pending() && Math.abs(now - last) < 0.5 ? still + 1 : 0;
      last = now;
    }
    return last;
  });
}

// Images arrive over seconds; a busy machine needs more than the usual time.
const SLOW = 90_000;

describe('landing on a heading while images load', () => {
  it('keeps the heading of an outline jump at the top', async () => {
    const { page } = await openPage(harness(), undefined, slowImages);
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await pickFile(page, 'illustrated.md', illustrated());
    await page.waitForSelector('#outline-items a[data-heading="md-目标"]');
    await page.click('#outline-items a[data-heading="md-目标"]');
    expect(Math.abs(await settledTop(page))).toBeLessThan(3);
    // The heading is the active one, and scrolling by hand is the reader's own again.
    expect(await page.getAttribute('#outline-items a.active', 'data-heading')).toBe('md-目标');
    await page.mouse.move(640, 500);
    await page.mouse.wheel(0, 400);
    await page.waitForFunction(() => {
      const reader = document.getElementById('reader')!;
      return document.getElementById('md-目标')!.getBoundingClientRect().top - reader.getBoundingClientRect().top < -300;
    });
  }, SLOW);

  it('keeps the remembered heading at its distance when the document is opened again', async () => {
    const { page } = await openPage(harness(), fakeRuntime, slowImages);
    const emit = (payload: unknown) =>
      page.evaluate((doc) => (window as unknown as { __fake: { emit(e: string, p: unknown): void } }).__fake.emit('document-changed', doc), payload);
    const doc = (path: string, markdown: string, revision: number) => ({
      name: path.split('/').pop(), path, markdown, updatedAt: '2025-03-01T09:30:00+08:00', revision,
      assetBase: 'http://localasset.localhost/ABCDEFGHIJKLMNOPQRSTUVWXYZ/', resourceRoot: '/home/reader', watching: true,
      error: '', replaceDraft: true, recoveryKey: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',
    });
    // The desktop program's engine does not anchor the scrolling to what is
    // in view when content above it grows; Chromium's anchoring is turned off
    // so that the page alone has to keep the place.
    await page.addStyleTag({ content: '#reader, #reader * { overflow-anchor: none !important; }' });
    const path = '/home/reader/illustrated.md';
    await emit(doc(path, illustrated(1), 1));
    await page.waitForSelector('#md-目标');
    // Read with every image in place, the heading 40 px below the top.
    await page.evaluate(async () => {
      const images = [...document.querySelectorAll<HTMLImageElement>('#markdown img')];
      for (const image of images) image.loading = 'eager';
      await Promise.all(images.map((image) => image.decode().catch(() => undefined)));
      const reader = document.getElementById('reader')!;
      reader.scrollTop += document.getElementById('md-目标')!.getBoundingClientRect().top - reader.getBoundingClientRect().top - 40;
    });
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('ombrel-positions') ?? '{}')['/home/reader/illustrated.md']?.anchor === 'md-目标');

    await emit(doc('/home/reader/other.md', '# 另一份\n', 2));
    await page.waitForSelector('#markdown h1:text("另一份")');
    // The same document again; its images arrive anew, slowly.
    await emit(doc(path, illustrated(2), 3));
    await page.waitForSelector('#md-目标');
    expect(await settledTop(page)).toBeCloseTo(40, -0.5);
  }, SLOW);
});
