// The Markdown dialect of the reader: GitHub-flavoured Markdown without line
// break conversion, footnotes with Chinese labels, alerts, and mathematics
// marked for later typesetting. The extensions are registered once, on a
// Markdown instance of the reader's own, for the life of the page.

import { Lexer, Marked, Parser, type MarkedOptions, type Token, type Tokens } from 'marked';
import markedFootnote from 'marked-footnote';
import { alertOf, ALERT_TITLES } from './alerts';
import { BACK_REFERENCE_LABEL, FOOTNOTES_HEADING, FOOTNOTES_HEADING_CLASS, footnoteSection } from './footnotes';
import { displayMath, inlineMath } from './math';
import { cutPlace } from './paragraph-runs';
import { PrecheckTokenizer } from './prechecks';

const markdown = new Marked({ gfm: true, breaks: false });

markdown.use({
  renderer: {
    blockquote(token) {
      const alert = alertOf(token);
      if (!alert) return false;
      const body = this.parser.parse(alert.tokens);
      return `<aside class="markdown-alert alert-${alert.type.toLowerCase()}">\n<p class="alert-title">${ALERT_TITLES[alert.type]}</p>\n${body}</aside>\n`;
    },
  },
  extensions: [displayMath, inlineMath],
});

// Registered last so that its block rule runs first at every block start:
// the footnote rule keeps its collection in the document's first token and
// must be the one to put it there.
markdown.use(
  markedFootnote({
    description: FOOTNOTES_HEADING,
    headingClass: FOOTNOTES_HEADING_CLASS,
    backRefLabel: BACK_REFERENCE_LABEL,
  }),
);
// The section itself is drawn by the reader's own renderer, registered after
// the extension's so that it takes the section's place.
markdown.use(footnoteSection);

const options: MarkedOptions = markdown.defaults;

/** The extension token names whose children live under other keys. */
export function childTokenKeys(): Record<string, string[]> {
  return (options.extensions?.childTokens ?? {}) as Record<string, string[]>;
}

/**
 * Lexes a document body with a fresh tokenizer. The footnote extension keeps
 * its collected definitions in the first token while lexing; its token walk
 * moves them to the end and resets it for the next document, so it runs on
 * every result, also an empty one.
 */
export function lexDocument(body: string, pieceSize = LEXING_PIECE): Token[] {
  return lexWholeDocument(body, pieceSize).tokens;
}

/**
 * About how long a piece of a long body is when it is lexed. The lexer cuts
 * its remaining text after every block; in WebKit's engine each cut of a long
 * text is copied when the next rule runs on it, so lexing a whole long body
 * costs time that grows with the square of its length.
 */
const LEXING_PIECE = 16 * 1024;

const FENCE_LINE = /^ {0,3}(`{3,}|~{3,})/;
const MATH_FENCE_LINE = /^\$\$[ \t]*$/;
const HEADING_LINE = /^#{1,6}(?:[ \t]|$)/;
const BLANK = /^[ \t]*$/;
// The HTML blocks that may hold blank lines, with what ends each of them.
const RAW_BLOCKS: ReadonlyArray<[start: RegExp, end: RegExp]> = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

/** Whether `line` ends fenced code opened with `fence`. */
function closesFence(fence: string, line: string): boolean {
  const close = FENCE_LINE.exec(line);
  return close !== null && close[1][0] === fence[0] && close[1].length >= fence.length && BLANK.test(line.slice(close[0].length));
}

/**
 * Follows, line by line, whether a fenced code block, display mathematics or
 * an HTML block that may hold blank lines is open: inside them, a heading
 * line or a blank line ends nothing.
 */
class OpenBlocks {
  private fence: string | null = null;
  private inMath = false;
  private rawEnd: RegExp | null = null;

  get open(): boolean {
    return this.fence !== null || this.inMath || this.rawEnd !== null;
  }

  /** The backticks or tildes of the fenced code block the lines are in, or null. */
  get openFence(): string | null {
    return this.fence;
  }

  read(line: string): void {
    if (this.fence !== null) {
      if (closesFence(this.fence, line)) this.fence = null;
    } else if (this.inMath) {
      if (MATH_FENCE_LINE.test(line)) this.inMath = false;
    } else if (this.rawEnd !== null) {
      if (this.rawEnd.test(line)) this.rawEnd = null;
    } else {
      const open = FENCE_LINE.exec(line);
      if (open) {
        this.fence = open[1];
      } else if (MATH_FENCE_LINE.test(line)) {
        this.inMath = true;
      } else {
        for (const [start, end] of RAW_BLOCKS) {
          const begun = start.exec(line);
          if (begun && !end.test(line.slice(begun[0].length))) this.rawEnd = end;
          if (begun) break;
        }
      }
    }
  }
}

/**
 * The body in pieces of about `size` characters that lex exactly as the whole
 * does. A piece ends only before a heading at the start of a line that
 * follows a blank line, outside fenced code, display mathematics and the HTML
 * blocks that may hold blank lines: no block of the dialect runs on across
 * such a heading, so the blocks of the pieces are the blocks of the whole.
 */
export function lexingPieces(text: string, size: number): string[] {
  return [...eachLexingPiece(text, size)].filter((piece) => piece !== null);
}

/** The lines `eachLexingPiece` reads between two pauses. */
const PIECE_SCAN_LINES = 20_000;

/**
 * `lexingPieces` one piece at a time, so that a long body is cut as it is
 * lexed; null stands for a pause in a long stretch without a place to cut,
 * where a caller may yield.
 */
function* eachLexingPiece(text: string, size: number): Generator<string | null> {
  if (text.length <= size) {
    yield text;
    return;
  }
  const blocks = new OpenBlocks();
  let pieceStart = 0;
  let previousBlank = false;
  for (let lineStart = 0, lines = 1; lineStart < text.length; lines++) {
    if (lines % PIECE_SCAN_LINES === 0) yield null;
    const newline = text.indexOf('\n', lineStart);
    const lineEnd = newline === -1 ? text.length : newline;
    const line = text.slice(lineStart, lineEnd);
    if (!blocks.open && previousBlank && lineStart - pieceStart >= size && HEADING_LINE.test(line)) {
      yield text.slice(pieceStart, lineStart);
      pieceStart = lineStart;
    }
    blocks.read(line);
    previousBlank = BLANK.test(line);
    lineStart = lineEnd + 1;
  }
  yield text.slice(pieceStart);
}

/** A line that begins a block no block before it runs on into, after a blank line: a paragraph that begins with a letter, an image or a link, or a heading. */
const OPENS_BLOCK = /^[\p{L}#![]/u;

/** A line that begins with a pipe, as the rows of most tables do. */
const PIPE_ROW = /^ {0,3}\|/;
/** A table's delimiter row that begins with a pipe. */
const DELIMITER_ROW = /^ {0,3}\|(?:[ \t]*:?-+:?[ \t]*\|)+[ \t]*(?::?-+:?[ \t]*)?$/;

/** Where the leading piece of a body ends, and the line that closes the fenced code it leaves open, if any. */
export interface LeadingPiece {
  end: number;
  closing: string;
}

/** A line of a paragraph that begins with a letter. */
const PARAGRAPH_LINE = /^\p{L}/u;

/** Fenced code whose preview in part would not show its first lines: a diagram. */
const WHOLE_ONLY_FENCE = /^ {0,3}(?:`{3,}|~{3,})[ \t]*mermaid\b/i;

/**
 * Where the first piece of at least `size` characters of a body with line
 * feeds may end: before a line that begins with a letter, "!", "[" or "#"
 * after a blank line, outside fenced code, display mathematics and the HTML
 * blocks that may hold blank lines; in a table whose rows begin with a pipe,
 * between two of its rows, so that a document that opens with a long table
 * shows its first rows; or between two lines of long fenced code (not a
 * diagram), which the piece's closing line then ends; or between two words
 * of a paragraph on one line that runs past `limit`. Null when no such place
 * comes before `limit`.
 */
export function leadingPieceEnd(text: string, size: number, limit: number): LeadingPiece | null {
  const blocks = new OpenBlocks();
  let previousBlank = false;
  let previousRow = false;
  let inTable = false;
  let fenceCuts = false;
  for (let lineStart = 0; lineStart < text.length && lineStart < limit; ) {
    const newline = text.indexOf('\n', lineStart);
    const lineEnd = newline === -1 ? text.length : newline;
    const line = text.slice(lineStart, lineEnd);
    // A paragraph on one line that runs past the limit ends in the piece between two of its words.
    if (lineEnd > limit && !blocks.open && PARAGRAPH_LINE.test(line)) {
      const cut = cutPlace(line, Math.max(1, size - lineStart));
      return cut === -1 || lineStart + cut > limit ? null : { end: lineStart + cut, closing: '' };
    }
    if (lineStart >= size) {
      if (!blocks.open) {
        if (previousBlank && OPENS_BLOCK.test(line)) return { end: lineStart, closing: '' };
        if (inTable && previousRow && PIPE_ROW.test(line)) return { end: lineStart, closing: '' };
      } else if (fenceCuts && blocks.openFence !== null && !closesFence(blocks.openFence, line)) {
        return { end: lineStart, closing: blocks.openFence };
      }
    }
    const fenced = blocks.openFence !== null;
    blocks.read(line);
    if (!fenced && blocks.openFence !== null) fenceCuts = !WHOLE_ONLY_FENCE.test(line);
    previousBlank = BLANK.test(line);
    const row = !blocks.open && PIPE_ROW.test(line);
    if (previousBlank) inTable = false;
    else if (row && previousRow && DELIMITER_ROW.test(line)) inTable = true;
    previousRow = row;
    lineStart = lineEnd + 1;
  }
  return null;
}

/**
 * Whether a piece of a body that begins between blocks leaves no fenced
 * code, display mathematics or HTML block that may hold blank lines open at
 * its end, which could reach into the text after it.
 */
export function closesItsBlocks(piece: string): boolean {
  const blocks = new OpenBlocks();
  for (const line of piece.split(/\r\n|\r|\n/)) blocks.read(line);
  return !blocks.open;
}

/**
 * What the lexer's own `lex` does, with the block rules run piece by piece on
 * one lexer, so that link definitions and footnotes are shared as before and
 * the inline rules still run once all blocks are known. It yields after each
 * piece and every few inline texts, so that a caller may spread the work.
 */
function* lexInPieces(lexer: Lexer, tokenizer: PrecheckTokenizer, body: string, size: number): Generator<void, Token[]> {
  const text = body.replace(/\r\n|\r/g, '\n');
  tokenizer.deferRows = true;
  for (const piece of eachLexingPiece(text, size)) {
    if (piece !== null) lexer.blockTokens(piece, lexer.tokens);
    yield;
    // The rows a long table left for later, before the inline texts of its cells are lexed.
    while (tokenizer.takeDeferredRows(DEFERRED_STEP)) yield;
  }
  for (let n = 0; n < lexer.inlineQueue.length; n++) {
    const next = lexer.inlineQueue[n];
    lexer.state.inRawBlock = false;
    lexer.inlineTokens(next.src, next.tokens);
    if (n % INLINE_STEP === INLINE_STEP - 1) yield;
  }
  lexer.inlineQueue = [];
  return lexer.tokens;
}

/** How many inline texts are lexed between two yields of `lexInPieces`. */
const INLINE_STEP = 32;
/** How many rows of a long table are split between two yields of `lexInPieces`. */
const DEFERRED_STEP = 2000;

/** The link reference definitions of a document, as the lexer keeps them. */
export type LinkDefinitions = Lexer['tokens']['links'];

/** What the footnote extension keeps in the first token while it lexes a document. */
interface FootnoteCollection {
  type: 'footnotes';
  rawItems: { label: string; refs: unknown[]; content: Token[] }[];
  items: unknown[];
}

export interface LexedDocument {
  tokens: Token[];
  links: LinkDefinitions;
  /** The labels of all footnote definitions, in document order. */
  footnoteLabels: string[];
}

/**
 * The footnote extension numbers references as it lexes them and starts
 * again from 1 only once a reference has been rendered; a lexed piece that
 * was not rendered would otherwise shift the numbers of the next document.
 */
function resetFootnoteNumbers(): void {
  createParser().parseInline([{ type: 'footnoteRef', raw: '', index: 0, id: '', label: '' } as unknown as Token]);
}

/** `lexDocument`, with what the document defines for the rest of it: link references and footnotes. */
export function lexWholeDocument(body: string, pieceSize = LEXING_PIECE): LexedDocument {
  const steps = lexInSteps(body, pieceSize);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/**
 * `lexWholeDocument` in steps: it yields between pieces of the work. The
 * footnote extension keeps the document's state between the steps, so no
 * other text may be lexed or rendered until the last step; a caller that
 * gives up calls `return()`, which ends the extension's document.
 */
export function* lexInSteps(body: string, pieceSize = LEXING_PIECE): Generator<void, LexedDocument> {
  resetFootnoteNumbers();
  const tokenizer = new PrecheckTokenizer();
  const lexer = new Lexer({ ...options, tokenizer });
  let tokens: Token[] = [];
  let footnoteLabels: string[];
  try {
    tokens = yield* lexInPieces(lexer, tokenizer, body, pieceSize);
    const collection = tokens[0]?.type === 'footnotes' ? (tokens[0] as unknown as FootnoteCollection) : null;
    footnoteLabels = collection ? collection.rawItems.map((item) => item.label) : [];
  } finally {
    const first: Token = tokens[0] ?? ({ type: 'space', raw: '' } as Tokens.Space);
    options.walkTokens?.call(markdown, first);
  }
  return { tokens, links: lexer.tokens.links, footnoteLabels };
}

/**
 * Lexes a piece of a document body that begins and ends between blocks,
 * with the link references and footnotes the rest of the document defines.
 * The piece must define neither itself, since its definitions would change
 * how the rest of the document reads: then null. The footnote references of
 * the piece are found, but their numbers are the caller's to give.
 */
export function lexPiece(piece: string, links: LinkDefinitions, footnoteLabels: readonly string[]): Token[] | null {
  const lexer = new Lexer({ ...options, tokenizer: new PrecheckTokenizer() });
  try {
    const text = piece.replace(/\r\n|\r/g, '\n');
    for (const part of eachLexingPiece(text, LEXING_PIECE)) if (part !== null) lexer.blockTokens(part, lexer.tokens);
    const collection = lexer.tokens[0]?.type === 'footnotes' ? (lexer.tokens[0] as unknown as FootnoteCollection) : null;
    if (Object.keys(lexer.tokens.links).length > 0 || (collection !== null && collection.rawItems.length > 0)) return null;
    lexer.tokens.links = links;
    if (collection) {
      collection.rawItems = footnoteLabels.map((label) => ({ label, refs: [], content: [] }));
      collection.items = [];
    }
    for (let n = 0; n < lexer.inlineQueue.length; n++) {
      const next = lexer.inlineQueue[n];
      lexer.state.inRawBlock = false;
      lexer.inlineTokens(next.src, next.tokens);
    }
    lexer.inlineQueue = [];
    // The collection the extension put first belongs to the whole document, not to the piece.
    return collection ? lexer.tokens.slice(1) : [...lexer.tokens];
  } finally {
    // Ends the extension's document, without moving a collection anywhere.
    options.walkTokens?.call(markdown, { type: 'space', raw: '' } as Tokens.Space);
    resetFootnoteNumbers();
  }
}

/** A parser bound to the reader's renderer and extensions. */
export function createParser(): Parser {
  return new Parser({ ...options });
}
