// A block tokenizer that tries five block rules only where they can apply:
// a test of a few characters at each block start decides whether the rule's
// full expression is worth running. The rules' results are unchanged.

import { Tokenizer, type Tokens } from 'marked';

const QUOTE_START = /^ {0,3}>/;
const HTML_START = /^ {0,3}</;
const BREAK_START = /^ {0,3}[-_*]/;
const TABLE_DELIMITER_START = /^ {0,3}[:|-]/;
const BLANK_LINE = /^[ \t]*$/;
const UNDERLINE = /^ {0,3}(?:=+|-+)[ \t]*$/;
const PARAGRAPH_END = /^ {0,3}(?:#{1,6}(?:[ \t]|$)|>)/;

export function mayBeBlockquote(src: string): boolean {
  return QUOTE_START.test(src.slice(0, 4));
}

export function mayBeHtml(src: string): boolean {
  return HTML_START.test(src.slice(0, 4));
}

export function mayBeBreak(src: string): boolean {
  return BREAK_START.test(src.slice(0, 4));
}

export function mayBeTable(src: string): boolean {
  const newline = src.indexOf('\n');
  if (newline === -1 || newline + 1 >= src.length) return false;
  return TABLE_DELIMITER_START.test(src.slice(newline + 1, newline + 5));
}

/**
 * Whether the paragraph at the start of the text has a setext underline
 * before its first empty line. The scan also stops at a heading or quote line:
 * such a line ends the paragraph, so no underline after it can belong to it.
 */
export function mayBeSetextHeading(src: string): boolean {
  let lineStart = src.indexOf('\n');
  while (lineStart !== -1) {
    const next = src.indexOf('\n', lineStart + 1);
    const line = src.slice(lineStart + 1, next === -1 ? src.length : next);
    if (BLANK_LINE.test(line) || PARAGRAPH_END.test(line)) return false;
    if (UNDERLINE.test(line)) return true;
    lineStart = next;
  }
  return false;
}

export class PrecheckTokenizer extends Tokenizer {
  override blockquote(src: string): Tokens.Blockquote | undefined {
    return mayBeBlockquote(src) ? super.blockquote(src) : undefined;
  }

  override html(src: string): Tokens.HTML | undefined {
    return mayBeHtml(src) ? super.html(src) : undefined;
  }

  override hr(src: string): Tokens.Hr | undefined {
    return mayBeBreak(src) ? super.hr(src) : undefined;
  }

  override table(src: string): Tokens.Table | undefined {
    return mayBeTable(src) ? super.table(src) : undefined;
  }

  override lheading(src: string): Tokens.Heading | undefined {
    return mayBeSetextHeading(src) ? super.lheading(src) : undefined;
  }
}
