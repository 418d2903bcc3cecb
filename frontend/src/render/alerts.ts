// GitHub-style alerts: a blockquote whose first paragraph begins with a
// marker such as "[!NOTE]" renders as an aside with a Chinese title. Any other
// blockquote renders as usual.

import type { Token, Tokens } from 'marked';

export const ALERT_TITLES: Record<string, string> = {
  NOTE: '说明',
  TIP: '提示',
  IMPORTANT: '重要',
  WARNING: '警告',
  CAUTION: '注意',
};

const MARKER = /^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\][ \t]*(?:\n|$)/;

export interface Alert {
  type: string;
  /** The blockquote's blocks with the marker removed. */
  tokens: Token[];
}

/** The alert a blockquote stands for, or null when it is an ordinary quote. */
export function alertOf(quote: Tokens.Blockquote): Alert | null {
  const first = quote.tokens[0];
  if (!first || first.type !== 'paragraph') return null;
  const paragraph = first as Tokens.Paragraph;
  const marker = MARKER.exec(paragraph.text);
  if (!marker) return null;
  const type = marker[1];
  if (paragraph.text.length === marker[0].length) {
    return { type, tokens: quote.tokens.slice(1) };
  }
  const inline = paragraph.tokens[0];
  if (!inline || inline.type !== 'text') return null;
  const text = inline as Tokens.Text;
  const cut = MARKER.exec(text.text);
  if (!cut) return null;
  const rest: Tokens.Text = { ...text, text: text.text.slice(cut[0].length), raw: text.raw.slice(cut[0].length) };
  delete (rest as Partial<Tokens.Text>).tokens;
  const stripped: Tokens.Paragraph = {
    ...paragraph,
    text: paragraph.text.slice(marker[0].length),
    tokens: [rest, ...paragraph.tokens.slice(1)],
  };
  return { type, tokens: [stripped, ...quote.tokens.slice(1)] };
}
