// The Markdown dialect of the reader: GitHub-flavoured Markdown without line
// break conversion, footnotes with Chinese labels, alerts, and mathematics
// marked for later typesetting. The extensions are registered once, on a
// Markdown instance of the reader's own, for the life of the page.

import { Lexer, Marked, Parser, type MarkedOptions, type Token, type Tokens } from 'marked';
import markedFootnote from 'marked-footnote';
import { alertOf, ALERT_TITLES } from './alerts';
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
    description: '脚注',
    headingClass: 'footnotes-title',
    backRefLabel: '返回引用 {0}',
  }),
);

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
export function lexDocument(body: string): Token[] {
  const lexer = new Lexer({ ...options, tokenizer: new PrecheckTokenizer() });
  let tokens: Token[] = [];
  try {
    tokens = lexer.lex(body);
  } finally {
    const first: Token = tokens[0] ?? ({ type: 'space', raw: '' } as Tokens.Space);
    options.walkTokens?.call(markdown, first);
  }
  return tokens;
}

/** A parser bound to the reader's renderer and extensions. */
export function createParser(): Parser {
  return new Parser({ ...options });
}
