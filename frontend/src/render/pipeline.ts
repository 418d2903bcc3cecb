// Markdown text to the sanitised document of the reading view, synchronously:
// front matter, lexing with the reader's dialect, raw HTML rewrites, HTML with
// invisible source markers, sanitising, post-processing and code-block
// controls. Diagrams and formulas are finished by passes started at the end.
//
// A whole render also cuts the document into segments (segments.ts) and
// keeps them with the container, so that the next render of an edited text
// can render only the segments the edit touched (update.ts).

import { enhanceCodeBlocks } from '../blocks/code';
import { prepareDiagrams, queueDiagrams } from '../blocks/mermaid';
import { typesetMath } from '../blocks/katex';
import type { Token } from 'marked';
import { splitFrontMatter, type FrontMatter } from './frontmatter';
import { childTokenKeys, createParser, lexWholeDocument, type LinkDefinitions } from './markdown';
import { beginRender, finishRender, mark } from './perf';
import {
  anchorIdsOf,
  frontMatterBox,
  idMap,
  markLeadBlock,
  numberHeadings,
  postprocessLocal,
  resolveLinks,
  type Heading,
  type HeadingEntry,
  type LocalResult,
  type MarkerForm,
  type SourceMarker,
} from './postprocess';
import { eachToken, HAS_DETAILS_TAG, rewriteHtmlTokens, type HtmlToken } from './raw-html';
import { packIntoBoxes } from './boxes';
import { sanitizeToFragment } from './sanitize';
import { articleCount, countedText, cutIntoSegments, type BlockInfo, type CountedText, type FootnoteRef, type Segment } from './segments';

export interface RenderResult {
  headings: Heading[];
  /** Details openings in raw HTML that were never closed. */
  unclosed: number;
  /** The reading count of the article (Chinese characters and words of other scripts). */
  characters: number;
  /** Whether the headings may differ from the previous render's; a whole render always says so. */
  headingsChanged: boolean;
}

/** What the container's latest render left for the next one. */
export interface DocumentIndex {
  text: string;
  assetBase: string;
  frontMatter: FrontMatter | null;
  /** Where the body begins in the text. */
  bodyOffset: number;
  /** Whether the body has CR LF line breaks, which changes how block texts are found. */
  crlf: boolean;
  links: LinkDefinitions;
  footnoteLabels: string[];
  /** The front matter box, counted. */
  prelude: CountedText | null;
  segments: Segment[];
  markers: SourceMarker[];
  unclosed: number;
  ids: Map<string, Element>;
  characters: number;
  /** The headings as the last render gave them. */
  headings: Heading[];
}

const indexes = new WeakMap<Element, DocumentIndex>();

/** The markers of a render still under way, until its index is kept. */
const partialMarkers = new WeakMap<Element, readonly SourceMarker[]>();

/** The source markers of the container's latest render, or those a progressive render has put in place so far. */
export function sourceMarkers(container: Element): readonly SourceMarker[] {
  return indexes.get(container)?.markers ?? partialMarkers.get(container) ?? [];
}

/** The markers of a progressive render of the container, as they grow. */
export function setPartialMarkers(container: Element, markers: readonly SourceMarker[]): void {
  partialMarkers.set(container, markers);
}

export function documentIndex(container: Element): DocumentIndex | undefined {
  return indexes.get(container);
}

export function setDocumentIndex(container: Element, index: DocumentIndex): void {
  partialMarkers.delete(container);
  indexes.set(container, index);
}

/** What a render of the whole text knows once its article is complete: its index less the figures counted from the segments. */
export type RenderedWhole = Omit<DocumentIndex, 'characters' | 'headings'>;

/**
 * Keeps the index of a render of the whole text, its reading count and
 * headings counted from its segments, and gives the render's result.
 */
export function keepWholeIndex(container: Element, whole: RenderedWhole): RenderResult {
  const index: DocumentIndex = { ...whole, characters: articleCount(whole.prelude, whole.segments), headings: headingList(whole.segments) };
  setDocumentIndex(container, index);
  return { headings: index.headings, unclosed: index.unclosed, characters: index.characters, headingsChanged: true };
}

/** Forgets the container's latest render, while its article is being replaced. */
export function clearDocumentIndex(container: Element): void {
  indexes.delete(container);
}

function randomUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** A block as `htmlWithMarkers` wrote it: its marker's number instead of its element. */
export type WrittenBlock = Omit<BlockInfo, 'marker'> & { markerNumber: number };

export interface MarkedHtml {
  html: string;
  /** The source offset of every marker written, in order. */
  offsets: number[];
  blocks: WrittenBlock[];
  /** Where the search for the next block's text would begin. */
  cursor: number;
}

/** Where a render of the blocks from here on may begin: a line that no block before it can run on into. */
const OPENS_PIECE = /^[\p{L}#]/u;

/**
 * Whether a blank line comes right before `start`, a line start of the body.
 * After a blank line, a line that begins with a letter or "#" continues no
 * list, quote, paragraph, table, indented code or footnote: only fenced code,
 * display mathematics and some HTML blocks run on across it, and they are
 * told apart otherwise.
 */
export function followsBlankLine(body: string, start: number): boolean {
  if (start < 2 || body.charCodeAt(start - 1) !== 10) return false;
  let i = start - 2;
  if (body.charCodeAt(i) === 13) i -= 1;
  while (i >= 0 && (body.charCodeAt(i) === 32 || body.charCodeAt(i) === 9)) i -= 1;
  return i >= 0 && body.charCodeAt(i) === 10;
}

/** The raw HTML of the blocks, each block's footnote references and whether it reaches out (see `BlockInfo`). */
export interface ScannedTokens {
  html: HtmlToken[];
  refs: FootnoteRef[][];
  reachesOut: boolean[];
}

const NO_REFS: FootnoteRef[] = [];

/** Looks at every token of each top-level block once, before the raw HTML is rewritten. */
export function scanTokens(tokens: readonly Token[]): ScannedTokens {
  const keys = childTokenKeys();
  const html: HtmlToken[] = [];
  const refs: FootnoteRef[][] = [];
  const reachesOut: boolean[] = [];
  for (const token of tokens) {
    let blockRefs: FootnoteRef[] = NO_REFS;
    let blockReaches = false;
    eachToken([token], keys, (inner) => {
      if (inner.type === 'html') {
        html.push(inner as HtmlToken);
        if (!blockReaches && HAS_DETAILS_TAG.test((inner as HtmlToken).text)) blockReaches = true;
      } else if (inner.type === 'def' || inner.type === 'footnote') {
        blockReaches = true;
      } else if (inner.type === 'footnoteRef') {
        if (blockRefs === NO_REFS) blockRefs = [];
        // The token itself, so that a piece rendered again can give it the document's numbers.
        blockRefs.push(inner as unknown as FootnoteRef);
      }
    });
    refs.push(blockRefs);
    reachesOut.push(blockReaches);
  }
  return { html, refs, reachesOut };
}

/**
 * Renders the top-level tokens one by one, each preceded by an empty marker
 * element, and records where in the full text each token begins. Blank-line
 * tokens render nothing and get no marker: theirs would stand at the same
 * place as the next block's, and markers are a large share of the work of
 * sanitising a long document. `cursor` is where the first token's text is
 * looked for in the body.
 */
export function htmlWithMarkers(
  tokens: readonly Token[],
  scanned: ScannedTokens,
  body: string,
  frontMatterLength: number,
  form: MarkerForm,
  crlf: boolean,
  cursor = 0,
): MarkedHtml {
  const parser = createParser();
  const offsets: number[] = [];
  const blocks: WrittenBlock[] = [];
  let html = '';
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    // The footnote list is made by the renderer and has no text of its own.
    // The lexer sees line feeds only; a text with CR LF breaks is searched in its own form.
    const raw = token.type === 'footnotes' ? '' : crlf ? token.raw.replace(/\n/g, '\r\n') : token.raw;
    const found = raw === '' ? -1 : locate(body, raw, cursor);
    const start = cursor;
    if (found !== -1) cursor = found;
    const exact = found !== -1 && found === start;
    let markerNumber = -1;
    if (token.type !== 'space') {
      markerNumber = offsets.length;
      html += markerHtml(form, markerNumber);
      offsets.push(frontMatterLength + cursor);
    }
    html += parser.parse([token]);
    if (found !== -1) cursor += raw.length;
    blocks.push({
      type: token.type,
      start,
      exact,
      markerNumber,
      opensPiece: exact && followsBlankLine(body, start) && OPENS_PIECE.test(body.slice(start, start + 2)),
      refs: scanned.refs[i],
      reachesOut: scanned.reachesOut[i],
      closing: token.type === 'footnotes' && i > 0,
    });
  }
  return { html, offsets, blocks, cursor };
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
export function markerForm(hasRawHtml: boolean): MarkerForm {
  return hasRawHtml ? classedMarkers() : { kind: 'plain' };
}

export function classedMarkers(): MarkerForm {
  return { kind: 'classed', prefix: `ombrel-src-${randomUuid()}` };
}

/** A class no document can write, for a probe element of one render. */
export function probeClass(): string {
  return `ombrel-probe-${randomUuid()}`;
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

/** The blocks of a written piece with their marker elements, once the tree is sanitised. */
export function withMarkers(blocks: readonly WrittenBlock[], local: LocalResult): BlockInfo[] {
  return blocks.map(({ markerNumber, ...block }) => ({ ...block, marker: markerNumber === -1 ? undefined : local.slots[markerNumber] }));
}

/** The headings of the segments, in document order. */
export function headingEntries(segments: readonly Segment[]): HeadingEntry[] {
  const all: HeadingEntry[] = [];
  for (const segment of segments) for (const heading of segment.headings) all.push(heading);
  return all;
}

export function headingList(segments: readonly Segment[]): Heading[] {
  return headingEntries(segments).map(({ id, text, level }) => ({ id, text, level }));
}

export function* allOf<K extends 'ids' | 'links' | 'described'>(segments: readonly Segment[], key: K): Generator<Segment[K][number]> {
  for (const segment of segments) yield* segment[key] as Iterable<Segment[K][number]>;
}

/** What the caller does to the rendered tree before it joins the page (the code-wrap preference, say). */
export type Decorate = (root: DocumentFragment) => void;

/** Starts the asynchronous passes over a rendered piece: diagrams, then formulas. */
export function startPasses(container: HTMLElement, diagrams: ReturnType<typeof prepareDiagrams>, formulas: HTMLElement[] | undefined, firstFormula: number): void {
  queueDiagrams(container, diagrams);
  void typesetMath(container, formulas, firstFormula);
}

export function renderMarkdown(text: string, container: HTMLElement, assetBase: string, decorate?: Decorate): RenderResult {
  beginRender();
  const { frontMatter, body, offset } = splitFrontMatter(text);
  const lexed = lexWholeDocument(body);
  const scanned = scanTokens(lexed.tokens);
  const unclosed = rewriteHtmlTokens(scanned.html);
  mark('ombrel-lex');
  const form = markerForm(scanned.html.length > 0);
  const crlf = body.includes('\r\n');
  const written = htmlWithMarkers(lexed.tokens, scanned, body, offset, form, crlf);
  // The tokens are not kept: a long document has a great many, and once
  // rendered they are garbage that the rest of the render need not carry.
  lexed.tokens = [];
  mark('ombrel-html');

  const fragment = sanitizeToFragment(written.html);
  mark('ombrel-sanitize');

  const local = postprocessLocal(fragment, form, written.offsets, assetBase);
  // The code blocks get their controls and the diagrams their views while
  // the tree is still detached, so that adding them does not touch the
  // displayed page block by block.
  const adopted = document.adoptNode(fragment);
  const code = enhanceCodeBlocks(adopted, container);
  const diagrams = prepareDiagrams(adopted);
  const segments = cutIntoSegments(adopted, withMarkers(written.blocks, local), { local, code: code.entries });
  let prelude: CountedText | null = null;
  if (frontMatter) {
    const box = frontMatterBox(document, frontMatter);
    adopted.prepend(box);
    prelude = countedText(box.textContent ?? '');
  }
  numberHeadings(local.headings, anchorIdsOf(local.ids));
  const ids = idMap(local.ids);
  resolveLinks(local.links, local.described, ids);
  decorate?.(adopted);
  container.replaceChildren(packIntoBoxes(adopted, segments, body.length));
  markLeadBlock(container);
  mark('ombrel-render-dom');

  const result = keepWholeIndex(container, {
    text,
    assetBase,
    frontMatter,
    bodyOffset: offset,
    crlf,
    links: lexed.links,
    footnoteLabels: lexed.footnoteLabels,
    prelude,
    segments,
    markers: local.markers,
    unclosed,
    ids,
  });
  finishRender();
  startPasses(container, diagrams, undefined, 0);
  return result;
}


