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
import { postprocess, type Heading, type SourceMarker } from './postprocess';
import { rewriteRawHtml } from './raw-html';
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
  offsets: number[];
}

/**
 * Renders the top-level tokens one by one, each preceded by an empty marker
 * element, and records where in the full text each token begins.
 */
function htmlWithMarkers(tokens: Token[], body: string, frontMatterLength: number, prefix: string): MarkedHtml {
  const parser = createParser();
  const offsets: number[] = new Array(tokens.length);
  const pieces: string[] = new Array(tokens.length);
  let cursor = 0;
  for (let n = 0; n < tokens.length; n++) {
    const token = tokens[n];
    // The footnote list is made by the renderer and has no text of its own.
    const raw = token.type === 'footnotes' ? '' : token.raw;
    const found = raw === '' ? -1 : body.indexOf(raw, cursor);
    if (found !== -1) cursor = found;
    offsets[n] = frontMatterLength + cursor;
    pieces[n] = `<span id="${prefix}-${n}"></span>${parser.parse([token])}`;
    if (found !== -1) cursor += raw.length;
  }
  return { html: pieces.join(''), offsets };
}

export function renderMarkdown(text: string, container: HTMLElement, assetBase: string): RenderResult {
  beginRender();
  const { frontMatter, body, offset } = splitFrontMatter(text);
  const tokens = lexDocument(body);
  const unclosed = rewriteRawHtml(tokens, childTokenKeys());
  mark('ombrel-lex');

  const prefix = `ombrel-src-${randomUuid()}`;
  const { html, offsets } = htmlWithMarkers(tokens, body, offset, prefix);
  mark('ombrel-html');

  const fragment = sanitizeToFragment(html);
  mark('ombrel-sanitize');

  const { markers, headings } = postprocess({
    root: fragment,
    markerPrefix: prefix,
    markerOffsets: offsets,
    frontMatter,
    assetBase,
  });
  container.replaceChildren(fragment);
  markersByContainer.set(container, markers);
  mark('ombrel-render-dom');

  enhanceCodeBlocks(container, container);
  finishRender();
  drawDiagrams(container);
  void typesetMath(container);
  return { headings, unclosed };
}
