// The rendered document cut into segments, the pieces that can be rendered
// again one at a time while the user types. A segment begins at a source
// marker that stands directly in the article, which shows that whatever the
// raw HTML before it opened has been closed; it holds that block and the
// blocks up to the next such marker. Each segment keeps what the steps that
// need the whole document take from it (headings, ids, in-document links,
// code blocks, diagrams, formulas, footnote references) and its share of the
// reading figures, so that a change of one segment does not mean reading all
// the others again.

import type { CodeEntry } from '../blocks/code';
import { countCharacters, mayJoin, seamWords, textEdges } from './count';
import type { DescribedEntry, HeadingEntry, IdEntry, LinkEntry, LocalResult } from './postprocess';

/** A footnote reference as the whole document numbered it. */
export interface FootnoteRef {
  label: string;
  /** The number shown. */
  id: string;
  /** How many references to the same footnote come before it. */
  index: number;
}

/** What the renderer learnt of one top-level block while writing its HTML. */
export interface BlockInfo {
  type: string;
  /** Where the search for the block's text began: its start, when `exact`. */
  start: number;
  /** Whether the block's text was found right at `start`. */
  exact: boolean;
  /** Its source marker in the sanitised tree, if it has one and it survived. */
  marker: HTMLElement | undefined;
  /** Whether a render of the blocks from this one on may begin here (see `mayBeginPiece`). */
  opensPiece: boolean;
  refs: FootnoteRef[];
  /**
   * Whether the rest of the document reads something of it: link reference
   * or footnote definitions, or details tags in its raw HTML, which pair
   * with others across the document.
   */
  reachesOut: boolean;
  /** Whether it is the closing footnote section, after the body's last block. */
  closing: boolean;
}

export interface Segment {
  /** Where its first block begins in the body, as `BlockInfo.start`. */
  start: number;
  /** Whether a render of the segments from this one on may begin here. */
  opensPiece: boolean;
  /** The source marker that begins it, directly in the article. */
  marker: HTMLElement;
  /** The number of source markers in it. */
  markers: number;
  headings: HeadingEntry[];
  ids: IdEntry[];
  links: LinkEntry[];
  described: DescribedEntry[];
  code: CodeEntry[];
  diagrams: number;
  formulas: number;
  refs: FootnoteRef[];
  /** Whether one of its blocks reaches out (see `BlockInfo`). */
  reachesOut: boolean;
  /** Whether it is the closing footnote section. */
  closing: boolean;
  /** Its reading count, with the ends of its text for the seams (see `CountedText`). */
  count: number;
  head: string;
  tail: string;
  empty: boolean;
}

const NONE: never[] = [];

/** The labels and buttons the view adds, which are not part of what the reader reads. */
export const VIEW_CHROME = '.code-language, .wrap-code, .diagram-view, .diagram-source > summary';

/** What a rendered piece holds besides what `postprocessLocal` found. */
export interface PieceContent {
  local: LocalResult;
  code: readonly CodeEntry[];
}

function push<T>(list: T[], item: T): T[] {
  if (list === NONE) return [item];
  list.push(item);
  return list;
}

/**
 * Cuts a rendered piece (its blocks in `blocks`, its tree in `root`) into
 * segments. Blocks before the first marker that stands in `root` join the
 * first segment. The tree must be complete: controls added, diagrams wrapped.
 */
export function cutIntoSegments(root: DocumentFragment, blocks: readonly BlockInfo[], content: PieceContent): Segment[] {
  const segments: Segment[] = [];
  const byMarker = new Map<Node, Segment>();
  let current: Segment | null = null;
  let pendingMarkers = 0;
  const pendingRefs: FootnoteRef[] = [];
  let pendingReach = false;
  for (const block of blocks) {
    if (block.marker !== undefined && block.marker.parentNode === root) {
      current = {
        start: block.start,
        opensPiece: block.opensPiece,
        marker: block.marker,
        markers: 0,
        headings: NONE,
        ids: NONE,
        links: NONE,
        described: NONE,
        code: NONE,
        diagrams: 0,
        formulas: 0,
        refs: NONE,
        reachesOut: false,
        closing: block.closing,
        count: 0,
        head: '',
        tail: '',
        empty: true,
      };
      segments.push(current);
      byMarker.set(block.marker, current);
      if (segments.length === 1) {
        current.markers = pendingMarkers;
        current.refs = pendingRefs.length > 0 ? pendingRefs : NONE;
        current.reachesOut = pendingReach;
      }
    }
    if (block.marker !== undefined) {
      if (current) current.markers += 1;
      else pendingMarkers += 1;
    }
    for (const ref of block.refs) {
      if (current) current.refs = push(current.refs, ref);
      else pendingRefs.push(ref);
    }
    if (current) current.reachesOut ||= block.reachesOut;
    else pendingReach ||= block.reachesOut;
  }
  if (segments.length === 0) return segments;

  // Every node directly in the tree belongs to the segment whose marker is
  // the last one before it; the text of each segment is counted whole.
  const owner = new Map<Node, Segment>();
  const texts = new Map<Segment, string>();
  let segment = segments[0];
  let text = '';
  for (let node = root.firstChild; node !== null; node = node.nextSibling) {
    const next = byMarker.get(node);
    if (next !== undefined && next !== segment) {
      texts.set(segment, text);
      segment = next;
      text = '';
    }
    if (node.nodeType === Node.ELEMENT_NODE) owner.set(node, segment);
    text += node.textContent ?? '';
  }
  texts.set(segment, text);
  for (const [each, eachText] of texts) Object.assign(each, countedText(eachText));

  const segmentOf = (element: Node): Segment => {
    let node = element;
    while (node.parentNode !== root && node.parentNode !== null) node = node.parentNode;
    return owner.get(node) ?? segments[0];
  };
  const { local } = content;
  for (const entry of local.headings) {
    const at = segmentOf(entry.element);
    at.headings = push(at.headings, entry);
  }
  for (const entry of local.ids) {
    const at = segmentOf(entry.element);
    at.ids = push(at.ids, entry);
  }
  for (const entry of local.links) {
    const at = segmentOf(entry.element);
    at.links = push(at.links, entry);
  }
  for (const entry of local.described) {
    const at = segmentOf(entry.element);
    at.described = push(at.described, entry);
  }
  for (const entry of content.code) {
    const at = segmentOf(entry.code);
    at.code = push(at.code, entry);
  }
  for (const code of root.querySelectorAll('pre > code.language-mermaid')) segmentOf(code).diagrams += 1;
  for (const formula of root.querySelectorAll('.math-source')) segmentOf(formula).formulas += 1;
  for (const chrome of root.querySelectorAll(VIEW_CHROME)) segmentOf(chrome).count -= countCharacters(chrome.textContent ?? '');
  return segments;
}

/**
 * A counted piece of the article's text. `head` and `tail` are its first and
 * last characters, kept only where a word may run on across the seam with
 * its neighbour (else empty); `empty` says the piece has no text at all.
 */
export interface CountedText {
  count: number;
  head: string;
  tail: string;
  empty: boolean;
}

export function countedText(text: string): CountedText {
  const { head, tail } = textEdges(text);
  return { count: countCharacters(text), head: mayJoin(head, 0) ? head : '', tail: mayJoin(tail, -1) ? tail : '', empty: text === '' };
}

/** The counted text of `first` followed by `second`. */
export function joinCounted(first: CountedText, second: CountedText): CountedText {
  if (second.empty) return first;
  if (first.empty) return second;
  return { count: articleCount(null, [first, second]), head: first.head, tail: second.tail, empty: false };
}

/** The reading count of the whole article: the counts of its pieces, less the words that run across their seams. */
export function articleCount(prelude: CountedText | null, segments: readonly CountedText[]): number {
  let total = 0;
  let tail = '';
  const add = (piece: CountedText) => {
    if (piece.empty) return;
    total += piece.count;
    if (tail !== '' && piece.head !== '') total -= seamWords(tail, piece.head);
    tail = piece.tail;
  };
  if (prelude) add(prelude);
  for (const segment of segments) add(segment);
  return Math.max(0, total);
}
