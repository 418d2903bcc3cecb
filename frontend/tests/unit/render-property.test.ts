// @vitest-environment happy-dom
// Properties of the rendering pipeline over generated and mutated Markdown:
// rendering never throws, the text of every plain paragraph reaches the
// page whatever surrounds it, and the same input always gives the same HTML.
// The generator is seeded, so a failure names the seed and document that
// reproduce it.
import { describe, expect, it } from 'vitest';
import { renderMarkdown } from '../../src/render/pipeline';
import { generator } from '../support/piece-edits';

type Random = ReturnType<typeof generator>;

const WORDS = ['alpha', 'beta', 'gamma', 'delta', '澄页', '段落', 'word', 'text', 'x1', 'über', 'café', 'end'];
const INLINE = ['*', '_', '**', '`', '~~', '[', ']', '(', ')', '<', '>', '&', '\\', '$', '!', '#', '|', '^', '"', "'"];

function words(random: Random, count: number): string {
  return Array.from({ length: count }, () => random.pick(WORDS)).join(' ');
}

// Inline text with Markdown punctuation in it, balanced or not.
function inline(random: Random): string {
  const parts: string[] = [];
  for (let i = 0, n = 1 + random.below(8); i < n; i += 1) {
    parts.push(random.next() < 0.6 ? random.pick(WORDS) : random.pick(INLINE) + random.pick(WORDS) + (random.next() < 0.5 ? random.pick(INLINE) : ''));
  }
  return parts.join(random.next() < 0.8 ? ' ' : '');
}

// Blocks of every kind the reader renders, including broken ones. Raw HTML
// that by definition swallows what follows (comments, script, style,
// textarea) is left to the mutation property, which does not test for text.
const BLOCKS: ((random: Random) => string)[] = [
  (r) => `${'#'.repeat(1 + r.below(7))} ${inline(r)}`,
  (r) => `${inline(r)}\n${r.pick(['===', '---', '- - -'])}`,
  (r) => Array.from({ length: 1 + r.below(4) }, () => `${r.pick(['-', '*', '+', '1.', '2)'])} ${r.pick(['', '[ ] ', '[x] '])}${inline(r)}`).join('\n'),
  (r) => `> ${r.pick(['[!NOTE]', '[!WARNING]', '[!tip]', ''])}\n> ${inline(r)}`,
  (r) => `\`\`\`${r.pick(['', 'js', 'mermaid', 'unknown-lang', 'python'])}\n${inline(r)}\n${r.pick(['```', ''])}`,
  (r) => `    ${inline(r)}`,
  (r) => `| ${inline(r)} | b |\n| --- | ${r.pick(['---', ':-:', 'x'])} |\n| ${inline(r)} | c |`,
  (r) => `$$\n${inline(r)}\n${r.pick(['$$', ''])}`,
  (r) => `${inline(r)} $${r.pick(WORDS)}$ and $5 or $6`,
  (r) => `${inline(r)}[^${r.pick(['1', 'note', 'a b', '<x>'])}]\n\n[^${r.pick(['1', 'note'])}]: ${inline(r)}`,
  (r) => `[${inline(r)}](${r.pick(['#x', 'a.md', 'https://example.invalid/', 'javascript:x', '<a b>'])} "${r.pick(WORDS)}")`,
  (r) => `![${r.pick(WORDS)}](${r.pick(['img.png', '../x.png', 'data:image/png;base64,AA==', ''])})`,
  (r) => `<${r.pick(['div', 'span', 'details', 'b', 'p'])}${r.pick(['', ' id="x"', ' class="y"', ' onclick="z"'])}>${r.pick(['', '<summary>s</summary>'])}${inline(r)}${r.pick(['', '</div>', '</details>', '</span>'])}`,
  (r) => r.pick(['***', '---', '___', '* * *']),
  (r) => `<${r.pick(['string', 'int', 'Boolean', 'object'])}> ${inline(r)}`,
  (r) => `[${r.pick(WORDS)}]: ${r.pick(['https://example.invalid/', 'x.md', '<>'])}`,
];

interface Generated {
  text: string;
  /** Plain paragraphs, each a block of its own, whose text must reach the page. */
  paragraphs: string[];
}

function generatedDocument(random: Random): Generated {
  const parts: string[] = [];
  const paragraphs: string[] = [];
  if (random.next() < 0.2) parts.push(`---\ntitle: ${inline(random)}\n${random.pick(['a: 1', 'a: [', 'b: *x'])}\n---`);
  for (let i = 0, n = 2 + random.below(10); i < n; i += 1) {
    if (random.next() < 0.4) {
      const paragraph = `p${i} ${words(random, 2 + random.below(6))}`;
      paragraphs.push(paragraph);
      parts.push(paragraph);
    } else {
      parts.push(random.pick(BLOCKS)(random));
    }
  }
  const breaks = random.next() < 0.2 ? '\r\n' : '\n';
  return { text: parts.join(`${breaks}${breaks}`), paragraphs };
}

// Random edits of a document: characters of Markdown's syntax inserted,
// bytes removed, lines repeated, and control, surrogate and wide characters.
function mutated(random: Random, text: string): string {
  const specials = ['\n', '\r', '\t', '\u0000', '\ud800', '\u202e', '\ufeff', '<!--', '</', '```', '$$', '---', '|', '[^', ']:', '&#x', '\\'];
  let out = text;
  for (let i = 0, n = 1 + random.below(12); i < n; i += 1) {
    const at = random.below(out.length + 1);
    switch (random.below(4)) {
      case 0:
        out = out.slice(0, at) + random.pick(specials) + out.slice(at);
        break;
      case 1:
        out = out.slice(0, at) + out.slice(at + 1 + random.below(8));
        break;
      case 2: {
        const line = out.slice(at).split('\n', 1)[0];
        out = out.slice(0, at) + line + '\n' + out.slice(at);
        break;
      }
      default:
        out = out.slice(0, at) + random.pick(INLINE).repeat(1 + random.below(40)) + out.slice(at);
    }
  }
  return out;
}

function render(text: string): { html: string; text: string } {
  const container = document.createElement('article');
  document.body.append(container);
  try {
    renderMarkdown(text, container, 'localasset:/TOKEN/');
    return { html: container.innerHTML, text: container.textContent ?? '' };
  } finally {
    container.remove();
  }
}

const squeeze = (text: string) => text.replace(/\s+/g, ' ');
// Enough documents to meet every block kind in many neighbourhoods, few
// enough for the suite; the seeds are fixed, so every run tests the same.
const DOCUMENTS = 80;

describe('rendering generated Markdown', () => {
  it('never throws, keeps every plain paragraph and gives the same HTML twice', () => {
    for (let seed = 1; seed <= DOCUMENTS; seed += 1) {
      const { text, paragraphs } = generatedDocument(generator(seed));
      const context = `seed ${seed}: ${JSON.stringify(text)}`;
      const first = render(text);
      const second = render(text);
      expect(second.html, context).toBe(first.html);
      const shown = squeeze(first.text);
      for (const paragraph of paragraphs) expect(shown, context).toContain(paragraph);
    }
  }, 120_000);

  it('never throws and gives the same HTML twice for mutated documents', () => {
    for (let seed = 1; seed <= DOCUMENTS; seed += 1) {
      const random = generator(10_000 + seed);
      const text = mutated(random, generatedDocument(random).text);
      const context = `seed ${10_000 + seed}: ${JSON.stringify(text)}`;
      let first: { html: string } | undefined;
      expect(() => {
        first = render(text);
      }, context).not.toThrow();
      expect(render(text).html, context).toBe(first!.html);
    }
  }, 120_000);
});
