// Front matter: a YAML block fenced by "---" lines at the very start of a
// document. It is split off before rendering, shown closed above the body,
// and a broken block never stops the body from rendering.

import { parseDocument } from 'yaml';

export interface FrontMatter {
  /** The raw YAML text between the fences. */
  source: string;
  /** The document's title field, at most 160 characters; may be empty. */
  title: string;
  /** Empty when the YAML parsed. */
  error: string;
}

export interface FrontMatterSplit {
  frontMatter: FrontMatter | null;
  /** The text to render. */
  body: string;
  /** Where the body begins in the full text. */
  offset: number;
}

export const FRONT_MATTER_ERROR = '元信息格式有误，已保留原文；正文仍可正常阅读。';
const TITLE_LIMIT = 160;

const OPENING = /^---[ \t]*\r?\n/;
const CLOSING = /^(?:---|\.\.\.)[ \t]*$/;
const KEY_LINE = /^[A-Za-z0-9_\u0080-\uD7FF\uE000-\uFFFF].*:/;

/** Splits off the front matter block; the YAML is parsed here as well. */
export function splitFrontMatter(text: string): FrontMatterSplit {
  const none: FrontMatterSplit = { frontMatter: null, body: text, offset: 0 };
  const start = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  const opening = OPENING.exec(text.slice(start, start + 64));
  if (!opening) return none;

  let lineStart = start + opening[0].length;
  let keyLike = false;
  while (lineStart < text.length) {
    const newline = text.indexOf('\n', lineStart);
    const lineEnd = newline === -1 ? text.length : newline;
    const line = text.slice(lineStart, lineEnd).replace(/\r$/, '');
    if (CLOSING.test(line)) {
      if (!keyLike) return none;
      const source = text.slice(start + opening[0].length, lineStart).replace(/\r?\n$/, '');
      const offset = newline === -1 ? text.length : newline + 1;
      return { frontMatter: parseFrontMatter(source), body: text.slice(offset), offset };
    }
    if (KEY_LINE.test(line)) keyLike = true;
    if (newline === -1) break;
    lineStart = newline + 1;
  }
  return none;
}

export function parseFrontMatter(source: string): FrontMatter {
  const result: FrontMatter = { source, title: '', error: '' };
  try {
    const document = parseDocument(source, { uniqueKeys: true, prettyErrors: false });
    if (document.errors.length > 0) {
      result.error = FRONT_MATTER_ERROR;
      return result;
    }
    const value: unknown = document.toJS({ maxAliasCount: 20 });
    if (value && typeof value === 'object' && !Array.isArray(value)) {
      const title = (value as Record<string, unknown>).title;
      if (typeof title === 'string') result.title = Array.from(title).slice(0, TITLE_LIMIT).join('');
    }
  } catch {
    result.error = FRONT_MATTER_ERROR;
  }
  return result;
}
