import { describe, expect, it } from 'vitest';
import { childTokenKeys, createParser, lexDocument } from '../../src/render/markdown';
import { rawHtmlTokens, rewriteRawHtml } from '../../src/render/raw-html';

function render(markdown: string): { html: string; unclosed: number } {
  const tokens = lexDocument(markdown);
  const unclosed = rewriteRawHtml(tokens, childTokenKeys());
  return { html: createParser().parse(tokens), unclosed };
}

describe('raw HTML rewrites', () => {
  it('turns a details element holding only its summary into a section label', () => {
    const { html, unclosed } = render('<details class="x">\n  <summary id="s">第一部分</summary>\n</details>\n\nText');
    expect(html).toContain('<p class="section-label">第一部分</p>');
    expect(html).not.toContain('<details');
    expect(unclosed).toBe(0);
  });

  it('leaves a closed details element with content alone', () => {
    const { html, unclosed } = render('<details>\n<summary>More</summary>\n\nHidden text\n\n</details>\n');
    expect(html).toContain('<details>');
    expect(html).toContain('<summary>More</summary>');
    expect(unclosed).toBe(0);
  });

  it('opens up a details element that is never closed and counts it', () => {
    const { html, unclosed } = render('# Title\n\n<details>\n<summary>Folded</summary>\n\nRest of the document\n');
    expect(unclosed).toBe(1);
    expect(html).not.toContain('<details');
    expect(html).toContain('<p class="section-label">Folded</p>');
    expect(html).toContain('Rest of the document');
  });

  it('matches openings and closings across tokens at any depth', () => {
    const markdown = [
      '<details><summary>A</summary>',
      '',
      '- item with <details><summary>B</summary> inline',
      '',
      '</details>',
      '',
      '<details>',
      '<summary>C</summary>',
      '',
      'open at the end',
    ].join('\n');
    const { html, unclosed } = render(markdown);
    // The closing tag pops the inner opening; A and C stay open.
    expect(unclosed).toBe(2);
    expect(html).toContain('<p class="section-label">A</p>');
    expect(html).toContain('<p class="section-label">C</p>');
    expect(html).toContain('<details><summary>B</summary>');
    expect(html.match(/<details/g)).toHaveLength(1);
  });

  it('cuts two unclosed openings of one token without disturbing each other', () => {
    const { html, unclosed } = render('<div><details><summary>One</summary> and <details><summary>Two</summary></div>\n');
    expect(unclosed).toBe(2);
    expect(html).not.toContain('<details');
    expect(html).toContain('<p class="section-label">One</p>');
    expect(html).toContain('<p class="section-label">Two</p>');
  });

  it.each(['Map<string>', 'List<Integer>', 'value <BOOL> here', 'a <double> b'])(
    'shows the type-like tag in %s as text',
    (markdown) => {
      const { html } = render(markdown);
      expect(html).toMatch(/&lt;(string|Integer|BOOL|double)&gt;/);
    },
  );

  it('leaves other inline tags alone', () => {
    expect(render('a <kbd>K</kbd> b').html).toContain('<kbd>K</kbd>');
    expect(render('a <strings> b').html).toContain('<strings>');
  });

  it('rewrites raw HTML inside footnote definitions', () => {
    const { html } = render('Note[^n].\n\n[^n]: Uses Array<string> here.\n');
    expect(html).toContain('Array&lt;string&gt;');
  });
});

// Markers without attributes are used only where this finds no raw HTML, so
// it must see every piece of it, however deep, and nothing that only looks
// like it.
describe('finding raw HTML', () => {
  const found = (markdown: string) => rawHtmlTokens(lexDocument(markdown), childTokenKeys()).map((token) => token.raw.trim());

  it.each([
    ['a block', '<div>\n\ntext', '<div>'],
    ['running text', 'a <span>b</span> c', '<span>'],
    ['a heading', '# Title <b>x</b>', '<b>'],
    ['a table cell', '| a |\n| - |\n| <i>x</i> |', '<i>'],
    ['a nested list item', '- a\n  - b <u>c</u>', '<u>'],
    ['a quote', '> q <em>x</em>', '<em>'],
    ['an alert', '> [!NOTE]\n> n <kbd>K</kbd>', '<kbd>'],
    ['link text', '[a <s>b</s>](https://x.test)', '<s>'],
    ['a footnote definition', 'Note[^n].\n\n[^n]: with <mark>m</mark>\n', '<mark>'],
    ['a comment', 'text <!-- c --> text', '<!-- c -->'],
  ])('in %s', (_where, markdown, first) => {
    expect(found(markdown)[0]).toBe(first);
  });

  it.each([
    ['code spans', 'use `<div>` here'],
    ['fenced code', '```html\n<div></div>\n```'],
    ['indented code', '    <div></div>'],
    ['autolinks', '<https://x.test> and <a@b.test>'],
    ['escaped tags', '\\<div> and a < b > c'],
    ['mathematics', '$a<b$ and\n\n$$\nx<y\n$$'],
  ])('but not in %s', (_what, markdown) => {
    expect(found(markdown)).toEqual([]);
  });
});
