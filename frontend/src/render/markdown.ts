// The Markdown dialect of the reader: GitHub-flavoured Markdown without line
// break conversion, footnotes with Chinese labels, alerts, and mathematics
// marked for later typesetting. The extensions are registered once, on a
// Markdown instance of the reader's own, for the life of the page.

import { Lexer, Marked, Parser, type MarkedOptions, type Token, type Tokens } from 'marked';
import markedFootnote from 'marked-footnote';
import { alertOf, ALERT_TITLES } from './alerts';
import { BACK_REFERENCE_LABEL, FOOTNOTES_HEADING, FOOTNOTES_HEADING_CLASS, footnoteSection } from './footnotes';
import { displayMath, inlineMath } from './math';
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
  const lexer = new Lexer({ ...options, tokenizer: new PrecheckTokenizer() });
  let tokens: Token[] = [];
  try {
    tokens = lexInPieces(lexer, body, pieceSize);
  } finally {
    const first: Token = tokens[0] ?? ({ type: 'space', raw: '' } as Tokens.Space);
    options.walkTokens?.call(markdown, first);
  }
  return tokens;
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

/**
 * The body in pieces of about `size` characters that lex exactly as the whole
 * does. A piece ends only before a heading at the start of a line that
 * follows a blank line, outside fenced code, display mathematics and the HTML
 * blocks that may hold blank lines: no block of the dialect runs on across
 * such a heading, so the blocks of the pieces are the blocks of the whole.
 */
export function lexingPieces(text: string, size: number): string[] {
  if (text.length <= size) return [text];
  const pieces: string[] = [];
  let pieceStart = 0;
  let fence: string | null = null;
  let inMath = false;
  let rawEnd: RegExp | null = null;
  let previousBlank = false;
  for (let lineStart = 0; lineStart < text.length; ) {
    const newline = text.indexOf('\n', lineStart);
    const lineEnd = newline === -1 ? text.length : newline;
    const line = text.slice(lineStart, lineEnd);
    if (fence !== null) {
      const close = FENCE_LINE.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && BLANK.test(line.slice(close[0].length))) fence = null;
    } else if (inMath) {
      if (MATH_FENCE_LINE.test(line)) inMath = false;
    } else if (rawEnd !== null) {
      if (rawEnd.test(line)) rawEnd = null;
    } else {
      if (previousBlank && lineStart - pieceStart >= size && HEADING_LINE.test(line)) {
        pieces.push(text.slice(pieceStart, lineStart));
        pieceStart = lineStart;
      }
      const open = FENCE_LINE.exec(line);
      if (open) {
        fence = open[1];
      } else if (MATH_FENCE_LINE.test(line)) {
        inMath = true;
      } else {
        for (const [start, end] of RAW_BLOCKS) {
          const begun = start.exec(line);
          if (begun && !end.test(line.slice(begun[0].length))) rawEnd = end;
          if (begun) break;
        }
      }
    }
    previousBlank = BLANK.test(line);
    lineStart = lineEnd + 1;
  }
  pieces.push(text.slice(pieceStart));
  return pieces;
}

/**
 * What the lexer's own `lex` does, with the block rules run piece by piece on
 * one lexer, so that link definitions and footnotes are shared as before and
 * the inline rules still run once all blocks are known.
 */
function lexInPieces(lexer: Lexer, body: string, size: number): Token[] {
  const text = body.replace(/\r\n|\r/g, '\n');
  for (const piece of lexingPieces(text, size)) lexer.blockTokens(piece, lexer.tokens);
  for (let n = 0; n < lexer.inlineQueue.length; n++) {
    const next = lexer.inlineQueue[n];
    lexer.state.inRawBlock = false;
    lexer.inlineTokens(next.src, next.tokens);
  }
  lexer.inlineQueue = [];
  return lexer.tokens;
}

/** A parser bound to the reader's renderer and extensions. */
export function createParser(): Parser {
  return new Parser({ ...options });
}
