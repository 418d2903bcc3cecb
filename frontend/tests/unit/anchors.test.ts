// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { createParser, lexDocument } from '../../src/render/markdown';
import { postprocess } from '../../src/render/postprocess';
import { sanitizeToFragment } from '../../src/render/sanitize';

function render(markdown: string) {
  // The test document's parser loses the first element of a sanitised
  // document; a leading paragraph takes that place.
  const root = sanitizeToFragment(createParser().parse(lexDocument(`Start.\n\n${markdown}`)));
  const { headings } = postprocess({ root, markerForm: { kind: 'plain' }, markerOffsets: [], frontMatter: null, assetBase: '' });
  return { root, headings };
}

/** The element an in-document link leads to, the way the page looks it up: the id, else "md-" and the id. */
function target(root: DocumentFragment, href: string): Element | null {
  const id = decodeURIComponent(href.slice(1));
  return root.querySelector(`[id="${CSS.escape(id)}"]`) ?? root.querySelector(`[id="${CSS.escape(`md-${id}`)}"]`);
}

describe('ids of a rendered document', () => {
  it.each([
    ['a raw anchor and a heading named after it', '[jump](#target)\n\n# Anchor target\n\n<a id="target"></a>Here\n', 'jump', 'a'],
    ['a raw anchor after a heading named after it', '# Anchor x\n\n[go](#x)\n\n<span id="x">x</span>\n', 'go', 'span'],
    ['a footnote and a heading named after it', 'See[^1].\n\n## Anchor footnote 1\n\n[^1]: The note.\n', '1', 'li'],
    ['a footnote reference and a heading named after it', 'See[^1].\n\n## Anchor footnote ref 1\n\n[^1]: The note.\n', '↩', 'a'],
  ])('never collide: %s', (_case, markdown, linkText, tag) => {
    const { root, headings } = render(markdown);
    const ids = [...root.querySelectorAll('[id]')].map((element) => element.id);
    expect(new Set(ids).size, ids.join(' ')).toBe(ids.length);
    const link = [...root.querySelectorAll('a[href^="#"]')].find((a) => a.textContent === linkText)!;
    expect(target(root, link.getAttribute('href')!)!.localName).toBe(tag);
    // Every heading keeps an id of its own, which the outline leads to.
    expect(headings.length).toBeGreaterThan(0);
    for (const heading of headings) expect(target(root, '#' + heading.id)!.localName).toMatch(/^h[1-6]$/);
  });

  it('still gives headings their plain ids and counts on for repeats', () => {
    const { headings } = render('# Intro\n\n# Intro\n\n# Intro-2\n\n<a id="intro"></a>\n');
    expect(headings.map((heading) => heading.id)).toEqual(['md-intro', 'md-intro-2', 'md-intro-2-2']);
  });
});
