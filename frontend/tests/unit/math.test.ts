import { describe, expect, it } from 'vitest';
import { matchDisplayMath, matchInlineMath } from '../../src/render/math';
import { createParser, lexDocument } from '../../src/render/markdown';

function render(markdown: string): string {
  return createParser().parse(lexDocument(markdown));
}

describe('inline mathematics', () => {
  it.each([
    ['$x^2$ rest', 'x^2'],
    ['$a \\$ b$', 'a \\$ b'],
    ['$x$.', 'x'],
  ])('takes %s', (src, tex) => {
    expect(matchInlineMath(src)?.tex).toBe(tex);
  });

  it.each([
    ['a blank after the opening sign', '$ x$'],
    ['a blank before the closing sign', '$x $'],
    ['a digit after the closing sign', '$x$5'],
    ['a line break inside', '$x\ny$'],
    ['no closing sign', '$x'],
    ['an empty formula', '$$'],
  ])('leaves %s as text', (_name, src) => {
    expect(matchInlineMath(src)).toBeNull();
  });

  it('keeps two prices in one sentence as text', () => {
    const html = render('It costs $5 and then $6 more.');
    expect(html).not.toContain('math-source');
    expect(html).toContain('$5 and then $6 more.');
  });

  it('marks a formula inside a sentence and escapes its source', () => {
    expect(render('Area $a<b & "c"$ here.')).toContain('<span class="math-source">a&lt;b &amp; &quot;c&quot;</span>');
  });

  it('leaves dollar signs inside code alone', () => {
    expect(render('`$x$`')).not.toContain('math-source');
  });
});

describe('display mathematics', () => {
  it('takes a fenced block with blanks after the fences', () => {
    expect(matchDisplayMath('$$  \n\\int_0^1 x\\,dx\n$$ \nafter')).toEqual({
      raw: '$$  \n\\int_0^1 x\\,dx\n$$ \n',
      tex: '\\int_0^1 x\\,dx',
    });
  });

  it('needs content between the fences', () => {
    expect(matchDisplayMath('$$\n\n$$')).toBeNull();
  });

  it('renders a display block first in a document that also has footnotes', () => {
    const html = render('$$\nE = mc^2\n$$\n\nText[^1].\n\n[^1]: Note.\n');
    expect(html).toContain('<div class="math-source math-display">E = mc^2</div>');
    expect(html).toContain('<section class="footnotes"');
  });
});
