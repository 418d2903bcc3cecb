import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, pickFile, useHarness } from './harness';

const harness = useHarness();

/** A long document: numbered sections of paragraphs, lists, code and footnotes, about `length` characters. */
function longDocument(length: number): string {
  const blocks: string[] = [];
  let size = 0;
  for (let n = 0; size < length; n += 1) {
    let block: string;
    if (n % 12 === 0) block = `## Section ${n / 12}`;
    else if (n % 12 === 5) block = '```js\nconst value = render(text);\n```';
    else if (n % 12 === 7) block = `- first point ${n}\n- second point ${n}`;
    else if (n % 12 === 9) block = `Paragraph ${n} with a note[^n${n}] and a [link](#section-${Math.floor(n / 12)}).`;
    else block = `Paragraph ${n} says something worth reading about block ${n}, at some length, with *emphasis*.`;
    blocks.push(block);
    size += block.length + 2;
  }
  const notes = blocks.map((_, n) => (n % 12 === 9 ? `[^n${n}]: The note of paragraph ${n}.` : '')).filter(Boolean);
  return `${blocks.join('\n\n')}\n\n${notes.join('\n')}\n`;
}

/** Starts counting the nodes that renders add to and remove from the article and its boxes. */
async function watchArticle(page: Page): Promise<void> {
  await page.evaluate(() => {
    const record = window as unknown as { __replaced: number; __renders: number };
    record.__replaced = 0;
    record.__renders = 0;
    const article = document.getElementById('markdown')!;
    new MutationObserver((records) => {
      record.__renders += 1;
      for (const each of records) {
        if (each.target === article || each.target.parentNode === article) record.__replaced += each.addedNodes.length + each.removedNodes.length;
      }
    }).observe(article, { childList: true, subtree: true });
  });
}

async function replaced(page: Page): Promise<{ replaced: number; renders: number }> {
  return page.evaluate(() => {
    const record = window as unknown as { __replaced: number; __renders: number };
    return { replaced: record.__replaced, renders: record.__renders };
  });
}

/** Puts the caret after the first occurrence of `text` in the editor and types `typed` there. */
async function typeAfter(page: Page, text: string, typed: string): Promise<void> {
  await page.evaluate((needle) => {
    const editor = document.getElementById('editor') as HTMLTextAreaElement;
    const at = editor.value.indexOf(needle) + needle.length;
    editor.focus({ preventScroll: true });
    editor.setSelectionRange(at, at);
  }, text);
  await page.keyboard.type(typed);
}

describe('typing in a long document', () => {
  it('renders again only the blocks that changed, and keeps the rest of the article', async () => {
    const { page, problems } = await openPage(harness());
    await pickFile(page, 'long.md', longDocument(300_000));
    await page.waitForSelector('#markdown h2');
    // A long document joins the article in slices after its first screen;
    // what is counted below is typing in the finished article.
    await page.waitForFunction(() => !document.getElementById('markdown')!.hasAttribute('aria-busy'));
    await page.click('#edit-toggle');
    // Marks on elements far from the edit: a render in part leaves them where they are.
    await page.evaluate(() => {
      for (const id of ['md-section-1', 'md-section-250']) (document.getElementById(id) as HTMLElement & { __kept?: boolean }).__kept = true;
    });
    await watchArticle(page);

    await typeAfter(page, 'Paragraph 1801 says', ' plainly');
    await page.waitForFunction(() => document.getElementById('markdown')!.textContent!.includes('Paragraph 1801 says plainly'));
    const typed = await replaced(page);
    expect(typed.renders).toBeGreaterThan(0);
    // The edited paragraph and the block before it, each with its marker and line break.
    expect(typed.replaced).toBeLessThanOrEqual(16);

    // A new heading in the middle renumbers nothing before it, and the outline shows it.
    await typeAfter(page, 'about block 2401, at some length, with *emphasis*.', '\n\n## Section 200');
    await page.waitForFunction(() => document.querySelectorAll('#outline-items a[data-heading="md-section-200-2"]').length === 1);
    const heading = await replaced(page);
    expect(heading.replaced - typed.replaced).toBeLessThanOrEqual(24);

    const kept = await page.evaluate(() =>
      ['md-section-1', 'md-section-250'].map((id) => (document.getElementById(id) as HTMLElement & { __kept?: boolean }).__kept === true),
    );
    expect(kept).toEqual([true, true]);
    // The outline lists every heading of the whole article.
    expect(await page.textContent('#outline-count')).toBe(String(await page.evaluate(() => document.querySelectorAll('#markdown h2').length)));
    expect(problems).toEqual([]);
  });

  it('lets the render of a long document go on when typing starts before it is complete', async () => {
    const { page, problems } = await openPage(harness());
    await pickFile(page, 'long.md', longDocument(1_500_000));
    await page.waitForSelector('#markdown h2');
    await page.click('#edit-toggle');
    // Every share the status bar shows while the article is being put in place.
    await page.evaluate(() => {
      const record = window as unknown as { __shares: number[] };
      record.__shares = [];
      const sign = document.getElementById('render-status')!;
      new MutationObserver(() => {
        const share = /(\d+)%/.exec(sign.textContent ?? '');
        if (share) record.__shares.push(Number(share[1]));
      }).observe(sign, { childList: true, characterData: true, subtree: true });
    });

    // One key: each change of the editor's text costs a layout of all of it.
    await typeAfter(page, 'Paragraph 1801 says', '!');
    // The pause after typing is over while the render is still under way.
    await page.waitForTimeout(900);
    expect(await page.evaluate(() => document.getElementById('markdown')!.hasAttribute('aria-busy'))).toBe(true);

    await page.waitForFunction(() => document.getElementById('markdown')!.textContent!.includes('Paragraph 1801 says!'), null, { timeout: 60_000 });
    expect(await page.evaluate(() => document.getElementById('markdown')!.hasAttribute('aria-busy'))).toBe(false);
    // The render went on from where it was: it did not start over from the first screen.
    const shares = await page.evaluate(() => (window as unknown as { __shares: number[] }).__shares);
    expect(shares.length).toBeGreaterThan(1);
    expect(shares).toEqual([...shares].sort((a, b) => a - b));

    // With the article complete, the next pause renders only what changed.
    await watchArticle(page);
    await typeAfter(page, 'Paragraph 2401 says', '!');
    await page.waitForFunction(() => document.getElementById('markdown')!.textContent!.includes('Paragraph 2401 says!'));
    expect((await replaced(page)).replaced).toBeLessThanOrEqual(16);
    expect(await page.evaluate(() => document.getElementById('markdown')!.textContent!.includes('Paragraph 1801 says!'))).toBe(true);
    expect(problems).toEqual([]);
  }, 90_000);

  it('fills the hidden editor with the text only when edit mode shows it', async () => {
    const { page } = await openPage(harness());
    const text = longDocument(20_000);
    await pickFile(page, 'long.md', text);
    await page.waitForSelector('#markdown h2');
    expect(await page.inputValue('#editor')).toBe('');
    await page.click('#edit-toggle');
    expect(await page.inputValue('#editor')).toBe(text);
    // A document opened while editing goes straight into the editor.
    await pickFile(page, 'other.md', '# Other\n');
    await page.waitForFunction(() => document.getElementById('document-title')!.textContent === 'other.md');
    expect(await page.inputValue('#editor')).toBe('# Other\n');
  });
});
