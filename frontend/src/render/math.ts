// The Markdown extensions that mark TeX mathematics for the typesetting pass:
// display blocks fenced by "$$" lines and inline formulas between single
// dollar signs. Only the source is kept here, escaped; typesetting happens
// later and only when a document has formulas.

import type { TokenizerAndRendererExtension } from 'marked';

export function escapeMathSource(text: string): string {
  return text.replace(/[&<>"]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&quot;'));
}

const DISPLAY = /^\$\$[ \t]*\n([\s\S]+?)\n\$\$[ \t]*(?:\n|$)/;
const INLINE = /^\$((?:\\[^\n]|[^\\$\n])+)\$/;

export interface MathMatch {
  raw: string;
  tex: string;
}

/** A display formula at the start of a block, or null. */
export function matchDisplayMath(src: string): MathMatch | null {
  if (!src.startsWith('$$')) return null;
  const match = DISPLAY.exec(src);
  return match ? { raw: match[0], tex: match[1] } : null;
}

/**
 * An inline formula at the start of the text, or null. The content may not
 * begin with a blank or end with one, and the closing dollar sign may not be
 * followed by a digit, so that prices stay text.
 */
export function matchInlineMath(src: string): MathMatch | null {
  if (src.charCodeAt(0) !== 36) return null;
  const match = INLINE.exec(src);
  if (!match) return null;
  const tex = match[1];
  if (/^\s/.test(tex) || /\s$/.test(tex)) return null;
  const next = src.charCodeAt(match[0].length);
  if (next >= 48 && next <= 57) return null;
  return { raw: match[0], tex };
}

export const displayMath: TokenizerAndRendererExtension = {
  name: 'mathDisplay',
  level: 'block',
  tokenizer(src) {
    const match = matchDisplayMath(src);
    if (!match) return undefined;
    return { type: 'mathDisplay', raw: match.raw, text: match.tex };
  },
  renderer(token) {
    return `<div class="math-source math-display">${escapeMathSource(token.text as string)}</div>\n`;
  },
};

export const inlineMath: TokenizerAndRendererExtension = {
  name: 'mathInline',
  level: 'inline',
  start(src) {
    const index = src.indexOf('$');
    return index === -1 ? undefined : index;
  },
  tokenizer(src) {
    const match = matchInlineMath(src);
    if (!match) return undefined;
    return { type: 'mathInline', raw: match.raw, text: match.tex };
  },
  renderer(token) {
    return `<span class="math-source">${escapeMathSource(token.text as string)}</span>`;
  },
};
