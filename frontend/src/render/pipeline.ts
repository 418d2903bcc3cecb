// Markdown text to the sanitised document of the reading view, synchronously:
// front matter, lexing with the reader's dialect, raw HTML rewrites, HTML with
// invisible source markers, sanitising, post-processing and code-block
// controls. Diagrams and formulas are finished by passes started at the end.

import { enhanceCodeBlocks } from '../blocks/code';
import { drawDiagrams } from '../blocks/mermaid';
import { typesetMath } from '../blocks/katex';
import type { Token } from 'marked';
import { splitFrontMatter } from './frontmatter';
import { childTokenKeys, createParser, lexDocument } from './markdown';
import { beginRender, finishRender, mark } from './perf';
import { postprocess, type Heading, type MarkerForm, type SourceMarker } from './postprocess';
import { rawHtmlTokens, rewriteHtmlTokens } from './raw-html';
import { sanitizeToFragment } from './sanitize';

export interface RenderResult {
  headings: Heading[];
  /** Details openings in raw HTML that were never closed. */
  unclosed: number;
}

const markersByContainer = new WeakMap<Element, SourceMarker[]>();

/** The source markers of the container's latest render. */
export function sourceMarkers(container: Element): readonly SourceMarker[] {
  return markersByContainer.get(container) ?? [];
}

function randomUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

interface MarkedHtml {
  html: string;
  /** The source offset of every marker written, in order. */
  offsets: number[];
}

/**
 * Renders the top-level tokens one by one, each preceded by an empty marker
 * element, and records where in the full text each token begins. Blank-line
 * tokens render nothing and get no marker: theirs would stand at the same
 * place as the next block's, and markers are a large share of the work of
 * sanitising a long document.
 */
function htmlWithMarkers(tokens: Token[], body: string, frontMatterLength: number, form: MarkerForm): MarkedHtml {
  const parser = createParser();
  const offsets: number[] = [];
  // The lexer sees line feeds only; a text with CR LF breaks is searched in its own form.
  const crlf = body.includes('\r\n');
  let html = '';
  let cursor = 0;
  for (const token of tokens) {
    // The footnote list is made by the renderer and has no text of its own.
    const raw = token.type === 'footnotes' ? '' : crlf ? token.raw.replace(/\n/g, '\r\n') : token.raw;
    const found = raw === '' ? -1 : locate(body, raw, cursor);
    if (found !== -1) cursor = found;
    if (token.type !== 'space') {
      html += markerHtml(form, offsets.length);
      offsets.push(frontMatterLength + cursor);
    }
    html += parser.parse([token]);
    if (found !== -1) cursor += raw.length;
  }
  return { html, offsets };
}

function markerHtml(form: MarkerForm, n: number): string {
  return form.kind === 'plain' ? '<span></span>' : `<span class="${form.prefix} ${form.prefix}-${n}"></span>`;
}

/**
 * The cheapest marker form that stays true for the document. Without raw
 * HTML the rendered markup is the renderer's own: balanced, with every
 * marker left where it was written, directly in the document, and no other
 * empty span without attributes there. Raw HTML can move a marker into an
 * element, swallow it or write a span like it, so then each marker carries
 * the render's random class and its number.
 */
function markerForm(hasRawHtml: boolean): MarkerForm {
  return hasRawHtml ? { kind: 'classed', prefix: `ombrel-src-${randomUuid()}` } : { kind: 'plain' };
}

/** How far past the cursor a block's text is looked for. */
const SEARCH_SLACK = 4096;

/**
 * Where a block's text begins at or after the cursor. Blocks follow each
 * other closely, so the search stays near the cursor: a text that is not
 * there (the lexer rewrote it) must not cost a scan of the rest of the body.
 */
function locate(body: string, raw: string, cursor: number): number {
  if (body.startsWith(raw, cursor)) return cursor;
  const found = body.slice(cursor, cursor + raw.length + SEARCH_SLACK).indexOf(raw);
  return found === -1 ? -1 : cursor + found;
}

interface DocumentHtml extends MarkedHtml {
  form: MarkerForm;
  unclosed: number;
}

/**
 * The body lexed, its raw HTML rewritten and rendered with markers. The
 * tokens stay inside: a long document has a great many, and once rendered
 * they are garbage that the rest of the render need not carry.
 */
function documentHtml(body: string, frontMatterLength: number): DocumentHtml {
  const tokens = lexDocument(body);
  const rawHtml = rawHtmlTokens(tokens, childTokenKeys());
  const unclosed = rewriteHtmlTokens(rawHtml);
  mark('ombrel-lex');
  const form = markerForm(rawHtml.length > 0);
  return { ...htmlWithMarkers(tokens, body, frontMatterLength, form), form, unclosed };
}

export function renderMarkdown(text: string, container: HTMLElement, assetBase: string): RenderResult {
  beginRender();
  const { frontMatter, body, offset } = splitFrontMatter(text);
  const { html, offsets, form, unclosed } = documentHtml(body, offset);
  mark('ombrel-html');

  const fragment = sanitizeToFragment(html);
  mark('ombrel-sanitize');

  const { markers, headings } = postprocess({
    root: fragment,
    markerForm: form,
    markerOffsets: offsets,
    frontMatter,
    assetBase,
  });
  // The code blocks get their controls while the tree is still detached, so
  // that adding them does not touch the displayed page block by block.
  const adopted = document.adoptNode(fragment);
  enhanceCodeBlocks(adopted, container);
  container.replaceChildren(adopted);
  markersByContainer.set(container, markers);
  mark('ombrel-render-dom');

  finishRender();
  drawDiagrams(container);
  void typesetMath(container);
  return { headings, unclosed };
}
