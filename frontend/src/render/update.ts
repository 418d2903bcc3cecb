// Renders an edited text by rendering again only the segments the edit
// touched, when the result is certain to be the one a whole render gives.
//
// The piece that is rendered again runs from the start of a segment before
// the edit to the start of a segment after it. Both ends lie between blocks,
// after a blank line, at a line that no block before it can run on into
// (`opensPiece`), and each end's marker stood directly in the article, so
// the raw HTML before it had closed everything it opened. The piece is lexed
// alone with the link references and footnotes of the rest of the document,
// rendered, sanitised with a probe after it that must also stand directly in
// the tree, and put in the place of the old segments. What depends on the
// whole document is then brought up to date from the segments: heading ids,
// in-document links, the source markers, code highlighting within the
// budget, the numbers of diagrams and formulas, and the reading figures.
//
// Whatever the piece would change beyond itself and cannot be brought up to
// date that way (link or footnote definitions, footnote numbering, details
// elements that pair across blocks, the front matter, forms, the limits on
// diagrams and formulas) makes the caller render the whole text instead.

import { enhanceCodeBlocks, RENDER_HIGHLIGHT_BUDGET, setHighlighted } from '../blocks/code';
import { DIAGRAM_LIMIT, mermaidBlocks, prepareDiagrams } from '../blocks/mermaid';
import { FORMULA_LIMIT, formulasIn } from '../blocks/katex';
import { splitFrontMatter, type FrontMatter } from './frontmatter';
import { closesItsBlocks, lexPiece } from './markdown';
import { beginRender, finishRender, mark } from './perf';
import {
  allOf,
  classedMarkers,
  documentIndex,
  followsBlankLine,
  headingEntries,
  headingList,
  htmlWithMarkers,
  probeClass,
  renderMarkdown,
  scanTokens,
  setDocumentIndex,
  startPasses,
  withMarkers,
  type Decorate,
  type DocumentIndex,
  type RenderResult,
} from './pipeline';
import { anchorIdsOf, idMap, markLeadBlock, numberHeadings, postprocessLocal, resolveLinks, type HeadingEntry } from './postprocess';
import { rewriteHtmlTokens } from './raw-html';
import { replaceArticleNodes } from './boxes';
import { sanitizeToFragment } from './sanitize';
import { articleCount, cutIntoSegments, type CountedText, type FootnoteRef, type Segment } from './segments';

/** A piece longer than this is not worth rendering apart: the whole text is rendered instead. */
const PIECE_LIMIT = 256 * 1024;

/** Raw HTML whose effect on the parser reaches past the element it writes. */
export const FORM_OR_FRAMESET = /<\/?(?:form|frameset)(?=[\s/>]|$)/i;

/** What an update did, for the page and for tests. */
export interface UpdateResult extends RenderResult {
  /** How the text was rendered: not at all (unchanged), in part, or whole. */
  kind: 'unchanged' | 'piece' | 'whole';
}

function sameFrontMatter(a: FrontMatter | null, b: FrontMatter | null): boolean {
  if (a === null || b === null) return a === b;
  return a.source === b.source && a.title === b.title && a.error === b.error;
}

/** The length of the common start of two texts. */
export function commonPrefix(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  // Long equal stretches are compared a block at a time, which the engines do natively.
  let at = 0;
  for (let step = 65536; step >= 1; step >>= 4) {
    while (at + step <= limit && a.slice(at, at + step) === b.slice(at, at + step)) at += step;
  }
  while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at += 1;
  return at;
}

/** The length of the common end of two texts, leaving at least `keep` characters of each before it. */
export function commonSuffix(a: string, b: string, keep: number): number {
  const limit = Math.min(a.length, b.length) - keep;
  let at = 0;
  for (let step = 65536; step >= 1; step >>= 4) {
    while (at + step <= limit && a.slice(a.length - at - step, a.length - at) === b.slice(b.length - at - step, b.length - at)) at += step;
  }
  while (at < limit && a.charCodeAt(a.length - at - 1) === b.charCodeAt(b.length - at - 1)) at += 1;
  return at;
}

/** The index of the last segment that begins at or before `position`, or -1. */
function segmentAt(segments: readonly Segment[], position: number): number {
  let low = 0;
  let high = segments.length - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (segments[middle].start <= position) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

function sameRefs(a: readonly FootnoteRef[], b: readonly FootnoteRef[]): boolean {
  return a.length === b.length && a.every((ref, i) => ref.label === b[i].label);
}

function sameStrings(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

function sameHeadings(a: readonly HeadingEntry[], b: readonly HeadingEntry[]): boolean {
  return a.length === b.length && a.every((heading, i) => heading.text === b[i].text && heading.level === b[i].level);
}

/** The piece's highlighting budget: what the code blocks before it leave of the render's budget. */
function budgetBefore(segments: readonly Segment[], end: number): number {
  let budget = RENDER_HIGHLIGHT_BUDGET;
  for (let i = 0; i < end; i++) {
    for (const entry of segments[i].code) if (entry.length <= budget) budget -= entry.length;
  }
  return budget;
}

interface Piece {
  /** The segments replaced: [first, end). */
  first: number;
  end: number;
  /** The piece in the old body and in the new one. */
  oldStart: number;
  oldEnd: number;
  newEnd: number;
}

/**
 * Renders `text` into the container, in part where the container's last
 * render allows it, else whole.
 */
export function updateMarkdown(text: string, container: HTMLElement, assetBase: string, decorate?: Decorate): UpdateResult {
  return updateInPart(text, container, assetBase, decorate) ?? { ...renderMarkdown(text, container, assetBase, decorate), kind: 'whole' };
}

/** The render of `text` when the container's last render leaves it unchanged or lets it be rendered in part, else null. */
export function updateInPart(text: string, container: HTMLElement, assetBase: string, decorate?: Decorate): UpdateResult | null {
  const index = documentIndex(container);
  if (index && index.text === text && index.assetBase === assetBase) {
    return { headings: index.headings, unclosed: index.unclosed, characters: index.characters, headingsChanged: false, kind: 'unchanged' };
  }
  if (index && index.assetBase === assetBase) {
    const result = renderPiece(index, text, container, decorate);
    if (result) return { ...result, kind: 'piece' };
  }
  return null;
}

/** Finds the piece of the document to render again for the edit, or null. */
function choosePiece(index: DocumentIndex, oldBody: string, body: string): Piece | null {
  const { segments } = index;
  const prefix = commonPrefix(oldBody, body);
  const suffix = commonSuffix(oldBody, body, prefix);
  const oldEditEnd = oldBody.length - suffix;

  // The piece begins at a segment whose first line (and its line break) lies before the edit.
  let first = segmentAt(segments, prefix);
  while (first > 0) {
    const segment = segments[first];
    if (segment.opensPiece) {
      const lineEnd = oldBody.indexOf('\n', segment.start);
      if (lineEnd !== -1 && lineEnd < prefix) break;
    }
    first -= 1;
  }
  if (first <= 0) return null;

  // It ends at a segment that begins at or after the edit, or at the end of the body.
  let end = segmentAt(segments, oldEditEnd);
  if (end === -1 || segments[end].start < oldEditEnd) end += 1;
  end = Math.max(end, first + 1);
  while (end < segments.length && !segments[end].opensPiece && !segments[end].closing) end += 1;
  const oldStart = segments[first].start;
  const oldEnd = end < segments.length ? segments[end].start : oldBody.length;
  const delta = body.length - oldBody.length;
  return { first, end, oldStart, oldEnd, newEnd: oldEnd + delta };
}

/** The next end for a piece that could not end where it did, or null. */
function extend(index: DocumentIndex, piece: Piece, oldBodyLength: number, delta: number): Piece | null {
  const { segments } = index;
  let end = piece.end + 1;
  if (piece.end >= segments.length) return null;
  while (end < segments.length && !segments[end].opensPiece && !segments[end].closing) end += 1;
  const oldEnd = end < segments.length ? segments[end].start : oldBodyLength;
  return { ...piece, end, oldEnd, newEnd: oldEnd + delta };
}

/** A piece lexed and written as HTML, ready to be sanitised. */
interface WrittenPiece {
  piece: Piece;
  oldSegments: Segment[];
  written: ReturnType<typeof htmlWithMarkers>;
  form: ReturnType<typeof classedMarkers>;
}

/**
 * Lexes and writes the piece; null when its end is not certain to be an end
 * in the whole document (the piece then grows) or when it cannot be rendered
 * apart at all (`undefined`).
 */
function writePiece(index: DocumentIndex, piece: Piece, oldBody: string, body: string, crlf: boolean): WrittenPiece | null | undefined {
  const { segments } = index;
  const source = body.slice(piece.oldStart, piece.newEnd);
  const endsDocument = piece.end >= segments.length || segments[piece.end].closing;
  // The block after the piece must still begin after a blank line, and the
  // piece must not leave a fence, a formula or an HTML block open that could
  // reach past its end.
  if (!endsDocument && (!followsBlankLine(body, piece.newEnd) || !closesItsBlocks(source))) return null;
  const oldSegments = segments.slice(piece.first, piece.end);
  if (oldSegments.some((segment) => segment.reachesOut)) return undefined;
  if (FORM_OR_FRAMESET.test(oldBody.slice(piece.oldStart, piece.oldEnd)) || FORM_OR_FRAMESET.test(source)) return undefined;

  const tokens = lexPiece(source, index.links, index.footnoteLabels);
  if (tokens === null) return undefined;
  if (tokens.length === 0) return null;
  const scanned = scanTokens(tokens);
  if (scanned.reachesOut.some(Boolean)) return undefined;

  // Footnote references keep their numbers when the piece refers to the
  // same footnotes in the same order; the tokens carry them into the HTML.
  const oldRefs = oldSegments.flatMap((segment) => segment.refs);
  const newRefs = scanned.refs.flat();
  if (!sameRefs(oldRefs, newRefs)) return undefined;
  newRefs.forEach((ref, i) => {
    ref.id = oldRefs[i].id;
    ref.index = oldRefs[i].index;
  });
  if (rewriteHtmlTokens(scanned.html) !== 0) return undefined;

  const form = classedMarkers();
  const written = htmlWithMarkers(tokens, scanned, body, index.bodyOffset, form, crlf, piece.oldStart);
  if (written.cursor !== piece.newEnd) return null;
  return { piece, oldSegments, written, form };
}

/**
 * The article's reading count once the segments [first, end) of the index
 * are replaced by `fresh`: only the words on the seams between the replaced
 * segments and their nearest neighbours with text change, so the count of
 * that stretch is taken again rather than the whole article's.
 */
function recount(index: DocumentIndex, first: number, end: number, fresh: readonly Segment[]): number {
  const { segments } = index;
  let left = first - 1;
  while (left >= 0 && segments[left].empty) left -= 1;
  let right = end;
  while (right < segments.length && segments[right].empty) right += 1;
  const before = left >= 0 ? segments[left] : index.prelude;
  const after = right < segments.length ? segments[right] : null;
  const stretch = (middle: readonly CountedText[]) => articleCount(null, [...(before ? [before] : []), ...middle, ...(after ? [after] : [])]);
  return Math.max(0, index.characters - stretch(segments.slice(first, end)) + stretch(fresh));
}

function renderPiece(index: DocumentIndex, text: string, container: HTMLElement, decorate?: Decorate): RenderResult | null {
  const split = splitFrontMatter(text);
  if (split.offset !== index.bodyOffset || !sameFrontMatter(split.frontMatter, index.frontMatter)) return null;
  const body = split.body;
  const oldBody = index.text.slice(index.bodyOffset);
  const delta = body.length - oldBody.length;
  const { segments } = index;

  beginRender();
  let piece = choosePiece(index, oldBody, body);
  if (piece === null) return null;
  // The line breaks decide how block texts are found in the whole body.
  const crlf = index.crlf ? body.slice(piece.oldStart, piece.newEnd).includes('\r\n') || body.includes('\r\n') : false;
  if (!index.crlf && body.slice(piece.oldStart, piece.newEnd + 1).includes('\r')) return null;
  let prepared: WrittenPiece | null | undefined = null;
  while (prepared === null) {
    if (piece === null || piece.newEnd - piece.oldStart > PIECE_LIMIT || piece.oldEnd - piece.oldStart > PIECE_LIMIT) return null;
    prepared = writePiece(index, piece, oldBody, body, crlf);
    if (prepared === null) piece = extend(index, piece, oldBody.length, delta);
  }
  if (prepared === undefined) return null;
  piece = prepared.piece;
  const { oldSegments, written, form } = prepared;
  mark('ombrel-lex');
  mark('ombrel-html');

  const probe = probeClass();
  const fragment = sanitizeToFragment(`${written.html}<span class="${probe}"></span>`);
  const probeElement = fragment.lastChild;
  if (!(probeElement instanceof Element) || probeElement.className !== probe) return null;
  probeElement.remove();
  mark('ombrel-sanitize');

  const local = postprocessLocal(fragment, form, written.offsets, index.assetBase);
  const adopted = document.adoptNode(fragment);

  // Diagrams, formulas and markers are numbered across the document, and
  // diagrams and formulas are limited in number.
  // Each keystroke of a long document goes through here: what only a
  // change of the piece's diagrams, formulas or code needs is read from the
  // rest of the document only then.
  const before = { diagrams: 0, formulas: 0, markers: 0 };
  const replacedCounts = { diagrams: 0, formulas: 0, markers: 0 };
  for (let i = 0; i < piece.end; i++) {
    const segment = segments[i];
    const into = i < piece.first ? before : replacedCounts;
    into.diagrams += segment.diagrams;
    into.formulas += segment.formulas;
    into.markers += segment.markers;
  }
  const total = (key: 'diagrams' | 'formulas') => {
    let sum = before[key] + replacedCounts[key];
    for (let i = piece.end; i < segments.length; i++) sum += segments[i][key];
    return sum;
  };
  const oldDiagrams = replacedCounts.diagrams;
  const oldFormulas = replacedCounts.formulas;
  const newDiagrams = mermaidBlocks(adopted).length;
  const formulas = formulasIn(adopted);
  if (newDiagrams !== oldDiagrams) {
    const totalDiagrams = total('diagrams');
    if (Math.max(totalDiagrams, totalDiagrams - oldDiagrams + newDiagrams) > DIAGRAM_LIMIT) return null;
  }
  if (formulas.length !== oldFormulas) {
    const totalFormulas = total('formulas');
    if (Math.max(totalFormulas, totalFormulas - oldFormulas + formulas.length) > FORMULA_LIMIT) return null;
  }

  const oldCode = oldSegments.flatMap((segment) => segment.code);
  const anyCode = oldCode.length > 0 || adopted.querySelector('pre > code') !== null;
  const code = enhanceCodeBlocks(adopted, container, anyCode ? budgetBefore(segments, piece.first) : 0);
  const diagrams = prepareDiagrams(adopted, before.diagrams);
  const fresh = cutIntoSegments(adopted, withMarkers(written.blocks, local), { local, code: code.entries });
  if (fresh.length === 0 || fresh[0].marker !== adopted.firstChild) return null;

  // Heading ids: the same headings beside the same anchors keep their ids;
  // anything else numbers the headings of the whole document again.
  const oldHeadings = oldSegments.flatMap((segment) => segment.headings);
  const newHeadings = fresh.flatMap((segment) => segment.headings);
  const oldAnchors = anchorIdsOf(oldSegments.flatMap((segment) => segment.ids));
  const newAnchors = anchorIdsOf(local.ids);
  const oldWritten = oldSegments.flatMap((segment) => segment.ids.map((entry) => entry.written));
  const newWritten = local.ids.map((entry) => entry.written);

  // From here on the page changes; nothing below gives up.
  const replaced = [...segments.slice(0, piece.first), ...fresh, ...segments.slice(piece.end)];
  let headingIdsChanged = false;
  if (sameStrings(oldAnchors, newAnchors) && oldHeadings.length === newHeadings.length && oldHeadings.every((heading, i) => heading.text === newHeadings[i].text)) {
    newHeadings.forEach((heading, i) => {
      heading.id = oldHeadings[i].id;
      heading.element.id = heading.id;
    });
  } else {
    // The new headings have no ids yet; numbering gives every heading its own.
    headingIdsChanged = numberHeadings(headingEntries(replaced), anchorIdsOf(allOf(replaced, 'ids'))) || newHeadings.length > 0;
  }
  const headingsChanged = headingIdsChanged || !sameHeadings(oldHeadings, newHeadings);

  let ids = index.ids;
  if (oldWritten.length > 0 || newWritten.length > 0) ids = idMap(allOf(replaced, 'ids'));
  if (headingIdsChanged || !sameStrings(oldWritten, newWritten)) {
    resolveLinks(allOf(replaced, 'links'), allOf(replaced, 'described'), ids);
  } else {
    resolveLinks(local.links, local.described, ids);
  }

  // Highlighting: the blocks after the piece keep the decision a whole
  // render would make, which changes only when the piece's code blocks take
  // another share of the budget.
  const sameCode = oldCode.length === code.entries.length && oldCode.every((entry, i) => entry.length === code.entries[i].length);
  let budget = code.budget;
  for (let i = piece.end; i < segments.length && !sameCode; i++) {
    for (const entry of segments[i].code) {
      const highlighted = entry.length <= budget;
      if (highlighted) budget -= entry.length;
      setHighlighted(entry, highlighted, container);
    }
  }

  decorate?.(adopted);
  const oldFirst = segments[piece.first].marker;
  const after = piece.end < segments.length ? segments[piece.end].marker : null;
  replaceArticleNodes(container, oldFirst, after, adopted, fresh, piece.newEnd);
  markLeadBlock(container);
  mark('ombrel-render-dom');

  // The source markers: the piece's in place of the old ones, those after it moved by the edit.
  const laterMarkers = index.markers.slice(before.markers + replacedCounts.markers);
  for (const marker of laterMarkers) marker.offset += delta;
  const markers = [...index.markers.slice(0, before.markers), ...local.markers, ...laterMarkers];
  for (let i = piece.end; i < segments.length; i++) segments[i].start += delta;

  const next: DocumentIndex = {
    ...index,
    text,
    crlf,
    segments: replaced,
    markers,
    ids,
    characters: recount(index, piece.first, piece.end, fresh),
    // Unchanged headings keep their list, so that no one reads thousands of them again.
    headings: headingsChanged ? headingList(replaced) : index.headings,
  };
  setDocumentIndex(container, next);
  finishRender();
  startPasses(container, diagrams, formulas, before.formulas);
  return { headings: next.headings, unclosed: index.unclosed, characters: next.characters, headingsChanged };
}

