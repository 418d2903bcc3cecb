// A block tokenizer that tries five block rules only where they can apply:
// a test of a few characters at each block start (of the first line, for a
// thematic break) decides whether the rule's full expression is worth
// running. The rules' results are unchanged.
//
// Asked to, it also leaves the rows of a long table for later: the table
// rule splits every row into cells and queues every cell for inline lexing
// at once, which for a table of 100,000 rows held the page for over a
// second. The token comes with its first rows; `takeDeferredRows` adds the
// rest, a batch at a time, before the inline pass. A table with a footnote
// reference is read whole, since references are numbered in the order their
// cells are queued.
//
// The inline text rule is tried first without its two web address stops,
// whose look-behinds make the desktop engine run the whole expression in its
// slow interpreter: about 170 ns a character, against 9 without them. A text
// run found that way is the rule's own unless an address could begin within
// it, which a search of the run for "://" and "www." rules out.
//
// The inline link rule runs in that interpreter too (its label is a lazy
// group): a link with a label of a hundred characters cost about 0.2 ms,
// and more the longer the text after it, and a "[" that closes no link up
// to 28 ms in a paragraph of 16,000 characters. A link whose label holds no
// bracket, backtick or backslash and whose address follows at once and ends
// at once, without blanks, angle brackets, parentheses or backslashes (most
// links), is read by a plain expression that matches exactly what the rule
// matches there; a text without "](" holds no link at all.

import { Tokenizer, type Tokens } from 'marked';

type Rules = Tokenizer['rules'];

/** The two stops of the inline text rule before a web address, each behind a look-behind. */
const ADDRESS_STOPS = '|(?<![a-zA-Z])(?:[hH][tT][tT][pP][sS]?|[fF][tT][pP]):\\/\\/|(?<![^\\s*_~(])www\\.';

/**
 * The inline text rule without its web address stops, or null when the rule
 * is not written as expected. Its match ends at or after the rule's own.
 */
export function textRuleWithoutAddresses(rule: RegExp): RegExp | null {
  const at = rule.source.indexOf(ADDRESS_STOPS);
  if (at === -1) return null;
  return new RegExp(rule.source.slice(0, at) + rule.source.slice(at + ADDRESS_STOPS.length), rule.flags);
}

/**
 * The common link, read as the link rule reads it: its three groups are the
 * label, the address and the title, which such a link has not (the last
 * group never takes part, so that it is undefined as the rule's is).
 */
// The link rule's own address excludes the control characters, as this one must.
// eslint-disable-next-line no-control-regex
export const SIMPLE_LINK = /^!?\[([^[\]\\`]*)\]\(([^ \t\n\x00-\x1f\\()<][^ \t\n\x00-\x1f\\()]*)\)()?/;

/** The link rule, which reads the common link with `SIMPLE_LINK` first. */
class LinkRule extends RegExp {
  override exec(text: string): RegExpExecArray | null {
    return SIMPLE_LINK.exec(text) ?? super.exec(text);
  }
}

/**
 * Whether an address stop could fire within the first `end` characters of
 * the text: it needs "www." to begin, or "://" to begin at most five
 * characters after, a place no further than `end`.
 */
function addressNear(src: string, end: number): boolean {
  const near = src.slice(0, end + 8);
  return near.includes('://') || near.includes('www.');
}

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

/**
 * Whether the first line is a thematic break: up to three spaces, then three
 * or more of one of "-", "_" and "*" with only blanks between and after them.
 * Read by hand: the rule's expression runs in the desktop engine's slow
 * interpreter, which tries it at every place of the text (about 6 ms for
 * 100,000 characters), and every list item with a dash led to it.
 */
function isBreakLine(src: string): boolean {
  let at = 0;
  while (at < 3 && src.charCodeAt(at) === 32) at += 1;
  const mark = src[at];
  if (mark !== '-' && mark !== '_' && mark !== '*') return false;
  let marks = 0;
  for (; at < src.length && src[at] !== '\n'; at++) {
    const character = src[at];
    if (character === mark) marks += 1;
    else if (character !== ' ' && character !== '\t') return false;
  }
  return marks >= 3;
}

export function mayBeBreak(src: string): boolean {
  return BREAK_START.test(src.slice(0, 4)) && isBreakLine(src);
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

/** A table with more rows than this leaves the rest for later, when asked to. */
export const DEFERRED_AFTER = 500;
/** A table this short in characters cannot have more rows than `DEFERRED_AFTER`. */
const SHORTEST_DEFERRED = DEFERRED_AFTER * 4;

/** The rows of a long table not yet split, after those its token came with. */
interface DeferredRows {
  token: Tokens.Table;
  /** The header and delimiter lines, which every batch of rows is read under. */
  head: string;
  rows: string[];
  /** The first of `rows` not yet in the token. */
  next: number;
}

export class PrecheckTokenizer extends Tokenizer {
  /** Whether long tables leave their rows after the first `DEFERRED_AFTER` for `takeDeferredRows`. */
  deferRows = false;
  private readonly deferred: DeferredRows[] = [];
  /** The rules with the inline text rule that has no address stops, made for the rules the lexer gave. */
  private quick: { from: Rules; rules: Rules | null } | null = null;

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
    if (!mayBeTable(src)) return undefined;
    if (!this.deferRows || src.length < SHORTEST_DEFERRED) return super.table(src);
    const cap = this.rules.block.table.exec(src);
    if (cap === null || cap[0].includes('[^')) return super.table(src);
    // The rows as the rule reads them from the table's lines.
    const body = cap[3] ?? '';
    const rows = this.rules.other.tableContent.test(body) ? body.replace(this.rules.other.tableRowBlankLine, '').split('\n') : [];
    if (rows.length <= DEFERRED_AFTER) return super.table(src);
    const head = `${cap[1]}\n${cap[2]}\n`;
    const token = super.table(head + rows.slice(0, DEFERRED_AFTER).join('\n'));
    if (token === undefined) return super.table(src);
    token.raw = cap[0].replace(/\n+$/, '');
    this.deferred.push({ token, head, rows, next: DEFERRED_AFTER });
    return token;
  }

  /**
   * Splits up to `count` deferred rows of the long tables read so far into
   * their tokens, in order. True while rows are left.
   */
  takeDeferredRows(count: number): boolean {
    const first = this.deferred[0];
    if (first === undefined) return false;
    const end = Math.min(first.rows.length, first.next + Math.max(1, count));
    // The same rule reads the batch under the table's own header, so each row is split as in the whole table.
    const batch = super.table(first.head + first.rows.slice(first.next, end).join('\n'));
    if (batch === undefined || batch.rows.length !== end - first.next) throw new Error('the rows of a long table could not be read again');
    for (const row of batch.rows) first.token.rows.push(row);
    first.next = end;
    if (end === first.rows.length) this.deferred.shift();
    return this.deferred.length > 0;
  }

  override link(src: string): Tokens.Link | Tokens.Image | undefined {
    const first = src.charCodeAt(0);
    if ((first !== 91 && first !== 33) || !src.includes('](')) return undefined;
    // The rule itself stands in the rules wherever the lexer reads it, also within the label being read.
    const rules = this.rules;
    if (!(rules.inline.link instanceof LinkRule)) this.rules = { ...rules, inline: { ...rules.inline, link: new LinkRule(rules.inline.link) } };
    return super.link(src);
  }

  override inlineText(src: string): Tokens.Text | undefined {
    const rules = this.rules;
    if (this.quick?.from !== rules) {
      const text = textRuleWithoutAddresses(rules.inline.text);
      this.quick = { from: rules, rules: text === null ? null : { ...rules, inline: { ...rules.inline, text } } };
    }
    const quick = this.quick.rules;
    if (quick !== null) {
      this.rules = quick;
      let token: Tokens.Text | undefined;
      try {
        token = super.inlineText(src);
      } finally {
        this.rules = rules;
      }
      if (token !== undefined && !addressNear(src, token.raw.length)) return token;
    }
    return super.inlineText(src);
  }

  override lheading(src: string): Tokens.Heading | undefined {
    return mayBeSetextHeading(src) ? super.lheading(src) : undefined;
  }
}
