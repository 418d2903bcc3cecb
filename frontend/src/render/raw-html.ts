// Rewrites of raw HTML written in a document, made on the tokens before they
// render: every piece is first guarded (its class names prefixed, whatever it
// leaves open closed at its end, see raw-tags); then a details element that holds only its summary becomes a section
// label; a details element that is never closed is opened up (its opening tag
// removed, its summary turned into a label) so that it cannot swallow the rest
// of the document; and type names written like tags ("Array<string>") show as
// text instead of vanishing as unknown elements.

import type { Token, Tokens } from 'marked';
import { guardRawHtml } from './raw-tags';

const SUMMARY_ONLY = /<details\b[^>]*>\s*<summary\b[^>]*>([\s\S]*?)<\/summary\s*>\s*<\/details\s*>/gi;
const DETAILS_TAG = /<(\/?)details(?=[\s>/])[^>]*>/gi;
/** Whether a piece of raw HTML holds a details tag, opening or closing. */
export const HAS_DETAILS_TAG = /<\/?details(?=[\s>/]|$)/i;
const TYPE_TAG = /^<(?:string|long|int|integer|boolean|bool|number|object|float|double)>$/i;
const SUMMARY_ELEMENT = /<summary\b[^>]*>([\s\S]*?)<\/summary\s*>/i;
const SUMMARY_OPENING = /<summary\b[^>]*>/i;

interface Opening {
  token: Tokens.HTML | Tokens.Tag;
  position: number;
  length: number;
}

export type HtmlToken = Tokens.HTML | Tokens.Tag;

function sectionLabel(content: string): string {
  return `<p class="section-label">${content}</p>`;
}

function escapeTag(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/**
 * Visits every token of a document at any depth, in document order: table
 * cells, list items and the children of the extensions' tokens included. The
 * closing footnote list is skipped: its items are the definitions, visited
 * where they stand.
 */
export function eachToken(tokens: Token[], childTokens: Record<string, string[]>, visit: (token: Token) => void): void {
  for (const token of tokens) {
    visit(token);
    if (token.type === 'footnotes') continue;
    if (token.type === 'table') {
      const table = token as Tokens.Table;
      for (const cell of table.header) eachToken(cell.tokens, childTokens, visit);
      for (const row of table.rows) for (const cell of row) eachToken(cell.tokens, childTokens, visit);
    } else if (token.type === 'list') {
      eachToken((token as Tokens.List).items, childTokens, visit);
    } else if (childTokens[token.type]) {
      for (const key of childTokens[token.type]) {
        const children = (token as Record<string, unknown>)[key];
        if (Array.isArray(children)) eachToken(children.flat(Infinity) as Token[], childTokens, visit);
      }
    } else if ('tokens' in token && Array.isArray(token.tokens)) {
      eachToken(token.tokens, childTokens, visit);
    }
  }
}

/** The raw HTML tokens of a document, in blocks and in running text, in document order. */
export function rawHtmlTokens(tokens: Token[], childTokens: Record<string, string[]> = {}): HtmlToken[] {
  const found: HtmlToken[] = [];
  eachToken(tokens, childTokens, (token) => {
    if (token.type === 'html') found.push(token as HtmlToken);
  });
  return found;
}

/**
 * Rewrites the raw HTML tokens in place, in document order, and returns the
 * number of details openings that were never closed.
 */
export function rewriteRawHtml(tokens: Token[], childTokens: Record<string, string[]> = {}): number {
  return rewriteHtmlTokens(rawHtmlTokens(tokens, childTokens));
}

/** `rewriteRawHtml` on the raw HTML tokens found already. */
export function rewriteHtmlTokens(htmlTokens: readonly HtmlToken[]): number {
  const stack: Opening[] = [];
  for (const token of htmlTokens) {
    let text = guardRawHtml(token.text).replace(SUMMARY_ONLY, (_match, content: string) => sectionLabel(content));
    DETAILS_TAG.lastIndex = 0;
    for (let match = DETAILS_TAG.exec(text); match !== null; match = DETAILS_TAG.exec(text)) {
      if (match[1] === '/') stack.pop();
      else stack.push({ token, position: match.index, length: match[0].length });
    }
    if (TYPE_TAG.test(text.trim())) text = escapeTag(text);
    token.text = text;
  }

  for (let i = stack.length - 1; i >= 0; i--) {
    const { token, position, length } = stack[i];
    let text = token.text.slice(0, position) + token.text.slice(position + length);
    const summary = SUMMARY_ELEMENT.exec(text) ?? SUMMARY_OPENING.exec(text);
    if (summary) {
      const replacement = summary.length > 1 && summary[1] !== undefined ? sectionLabel(summary[1]) : '<p class="section-label">';
      text = text.slice(0, summary.index) + replacement + text.slice(summary.index + summary[0].length);
      const shift = replacement.length - summary[0].length;
      // Openings still to be cut from this token keep their place in the text.
      for (let j = 0; j < i; j++) {
        if (stack[j].token === token && stack[j].position > summary.index) stack[j].position += shift;
      }
    }
    token.text = text;
  }
  return stack.length;
}
