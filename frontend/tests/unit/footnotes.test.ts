// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { createParser, lexDocument } from '../../src/render/markdown';

function render(markdown: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = createParser().parse(lexDocument(markdown));
  return root;
}

describe('footnote back-references', () => {
  it.each([
    ['a plain label', 'a', '返回引用 a'],
    ['a label closing the attribute', 'a"onmouseover="alert(1)', '返回引用 a"onmouseover="alert(1)'],
    ['a label closing the tag', '"><svg/onload=alert(1)>', '返回引用 "><svg/onload=alert(1)>'],
    ['a label with a replacement pattern', "$&'$`", "返回引用 $&'$`"],
  ])('name %s as written, as text of one attribute', (_case, label, name) => {
    const root = render(`x[^${label}]\n\n[^${label}]: note\n`);
    const back = root.querySelectorAll('a[data-footnote-backref]');
    expect(back).toHaveLength(1);
    expect(back[0].getAttribute('aria-label')).toBe(name);
    expect([...back[0].attributes].map((attribute) => attribute.name).sort()).toEqual(['aria-label', 'data-footnote-backref', 'href']);
    expect(root.querySelector('svg')).toBeNull();
    // The reference and its definition still find each other.
    const reference = root.querySelector('a[data-footnote-ref]')!;
    expect(reference.getAttribute('href')).toBe(`#footnote-${encodeURIComponent(label)}`);
    expect(root.querySelector('li')!.id).toBe(`footnote-${encodeURIComponent(label)}`);
  });

  it('keep the section, its heading and one numbered back-reference per further reference', () => {
    const root = render('x[^a] y[^a] z[^b]\n\n[^a]: note\n[^b]: - item\n');
    const section = root.querySelector('section.footnotes')!;
    expect(section.querySelector('h2.footnotes-title')!.textContent).toBe('脚注');
    expect(section.querySelector('h2')!.id).toBe('footnote-label');
    expect([...section.querySelectorAll('a[data-footnote-backref]')].map((link) => [link.getAttribute('href'), link.textContent])).toEqual([
      ['#footnote-ref-a', '↩'],
      ['#footnote-ref-a-2', '↩2'],
      ['#footnote-ref-b', '↩'],
    ]);
    expect([...root.querySelectorAll('a[data-footnote-ref]')].map((link) => link.id)).toEqual(['footnote-ref-a', 'footnote-ref-a-2', 'footnote-ref-b']);
  });
});
