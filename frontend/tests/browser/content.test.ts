// The rendered document stays document content: its own class names never
// take up the page's interface styles, its tables keep their column
// alignment, and no raw HTML can take the invisible source markers that
// stand between its blocks.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, pickFile, useHarness } from './harness';

const harness = useHarness();

async function open(page: Page, markdown: string): Promise<void> {
  await pickFile(page, 'content.md', markdown);
  await page.waitForSelector('#markdown .end-of-test, #markdown #md-end-of-test', { state: 'attached' });
}

const END = '\n\n# End of test\n';

describe('classes written in a document', () => {
  it('cannot veil the window: clicks still reach the toolbar', async () => {
    const { page } = await openPage(harness());
    await open(page, `# Veiled\n\n<div class="settings-panel"></div>\n\n<div class="drop-overlay">drop</div>${END}`);
    const button = await page.$eval('#settings-toggle', (element) => {
      const box = element.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    expect(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('button')?.id, button)).toBe('settings-toggle');
    await page.mouse.click(button.x, button.y);
    expect(await page.isVisible('#settings-panel')).toBe(true);
  });

  it('cannot forge the page\'s toast', async () => {
    const { page } = await openPage(harness());
    await open(page, `# Forged\n\n<p class="toast">已保存。</p>${END}`);
    const forged = await page.$eval('#markdown p:has(+ h1), #markdown p', (element) => {
      const style = getComputedStyle(element);
      return { text: element.textContent, position: style.position, shadow: style.boxShadow, radius: style.borderTopLeftRadius };
    });
    expect(forged).toEqual({ text: '已保存。', position: 'static', shadow: 'none', radius: '0px' });
  });

  it('take no style of the page whatever their name', async () => {
    const { page } = await openPage(harness());
    // Every class name any rule of the page's style sheets names.
    const names = await page.evaluate(() => {
      const found = new Set<string>();
      const visit = (rules: CSSRuleList) => {
        for (const rule of rules) {
          if (rule instanceof CSSStyleRule) for (const match of rule.selectorText.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) found.add(match[1]);
          if ('cssRules' in rule) visit((rule as CSSGroupingRule).cssRules);
        }
      };
      for (const sheet of document.styleSheets) visit(sheet.cssRules);
      return [...found].sort();
    });
    expect(names).toEqual(expect.arrayContaining(['settings-panel', 'toast', 'toolbar', 'markdown', 'markdown-alert', 'table-scroll']));
    const blocks = names.map((name) => `<div class="${name}">x</div>`).join('\n\n');
    await open(page, `Start\n\n<div>x</div>\n\n${blocks}${END}`);
    const differing = await page.evaluate(() => {
      const all = [...document.querySelectorAll<HTMLElement>('#markdown > .article-box > div')];
      const control = all.find((element) => !element.hasAttribute('class'))!;
      const reference = getComputedStyle(control);
      const properties = [...reference];
      const expected = properties.map((property) => reference.getPropertyValue(property));
      const result: string[] = [];
      for (const element of all) {
        if (element === control) continue;
        const style = getComputedStyle(element);
        const changed = properties.filter((property, index) => style.getPropertyValue(property) !== expected[index]);
        if (changed.length > 0 || ![...element.classList].every((name) => name.startsWith('md-class-'))) {
          result.push(`${element.className}: ${changed.join(', ')}`);
        }
      }
      return { count: all.length, result };
    });
    expect(differing.count).toBe(names.length + 1);
    expect(differing.result).toEqual([]);
  });
});

describe('tables', () => {
  it('keep the alignment of their columns', async () => {
    const { page } = await openPage(harness());
    await open(page, `| Left | Centre | Right | Plain |\n| :-- | :-: | --: | --- |\n| a | b | c | d |${END}`);
    const aligned = await page.$$eval('#markdown table tr', (rows) =>
      rows.map((row) => [...row.children].map((cell) => getComputedStyle(cell).textAlign)),
    );
    const expected = ['left', /center/, 'right', /^(start|left)$/];
    for (const row of aligned) {
      expect(row).toHaveLength(4);
      row.forEach((alignment, index) => expect(alignment).toMatch(expected[index]));
    }
    // The cells really sit where their alignment puts them.
    const offsets = await page.$$eval('#markdown tbody td', (cells) =>
      cells.map((cell) => {
        const range = document.createRange();
        range.selectNodeContents(cell);
        const text = range.getBoundingClientRect();
        const box = cell.getBoundingClientRect();
        return [Math.round(text.left - box.left), Math.round(box.right - text.right)];
      }),
    );
    expect(offsets[1][0]).toBeGreaterThan(offsets[0][0] + 5);
    expect(Math.abs(offsets[1][0] - offsets[1][1])).toBeLessThanOrEqual(2);
    expect(offsets[2][1]).toBeLessThan(offsets[2][0]);
  });
});

describe('source markers beside raw HTML', () => {
  const pieces: Array<[string, string]> = [
    ['a start tag left open', '<div id="foo"'],
    ['a start tag open in a quoted value', '<div title="foo'],
    ['an end tag left open', '<div></div'],
    ['a comment left open', '<div><!-- note'],
    ['a declaration left open', '<div><!DOCTYPE html'],
    ['a lone "</"', '<div>a </'],
    ['a lone "<!"', '<div>a <!'],
    ['a textarea left open', '<div><textarea>'],
    ['a title left open', '<div><title>'],
    ['a style left open', '<div><style>'],
    ['a plain-text element', '<div><plaintext>'],
    ['an svg element left open', '<div><svg><g>'],
    ['a select element left open', '<div><select><option>one'],
    ['a template left open', '<div><template>'],
  ];

  it('survive every piece that leaves something open', async () => {
    const { page } = await openPage(harness());
    const markersOf = async (piece: string) => {
      await open(page, `# Before\n\n${piece}\n\n## After\n\nText${END}`);
      return page.evaluate(() => {
        const markers = [...document.querySelectorAll('#markdown span.source-position')];
        const blocks = ['md-before', 'md-after', 'md-end-of-test'].map((id) => document.getElementById(id)!);
        blocks.push(document.querySelector<HTMLElement>('#markdown p:has(+ span + #md-end-of-test)')!);
        return {
          markers: markers.length,
          empty: markers.every((marker) => marker.childNodes.length === 0 && marker.attributes.length === 2),
          marked: blocks.every((block) => block?.previousElementSibling?.classList.contains('source-position')),
          leaked: document.querySelectorAll('#markdown [class*="ombrel-src"], #markdown [id*="ombrel-src"]').length,
          text: document.getElementById('markdown')!.textContent!.includes('ombrel-src'),
        };
      });
    };
    const expected = await markersOf('<div></div>');
    expect(expected).toMatchObject({ empty: true, marked: true, leaked: 0, text: false });
    const failed: string[] = [];
    for (const [name, piece] of pieces) {
      const found = await markersOf(piece);
      if (JSON.stringify(found) !== JSON.stringify(expected)) failed.push(`${name}: ${JSON.stringify(found)}`);
    }
    expect(failed).toEqual([]);
  });
});
