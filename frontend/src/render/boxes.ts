// The article's boxes. The rendered blocks and their source markers stand in
// boxes of a few dozen segments each. In a long document a box sleeps until
// it first comes near the view: its blocks are not drawn (display: none), so
// the engine neither styles nor lays them out, and the box takes a height
// estimated from its source. Once awake, a box is a plain block.
//
// Laying out the article walks all of its children. With the blocks directly
// in the article, every join of a long render and every keystroke walked tens
// of thousands of them (an 8 MiB document: about 40,000 blocks, 50 to 500 ms
// a change), and all of them were styled and laid out whether anyone looked
// at them or not. With boxes, a change walks a few hundred, and only the
// boxes the reader has come near cost their blocks' style and layout. The
// boxes stay for good: a box is never unwrapped, since moving its blocks
// again would cost their style and layout.
//
// A box begins at a segment's marker (the first box may begin with the front
// matter instead), so a segment never spans two boxes and typing replaces
// blocks inside the box that holds them. The boxes are layout only: the
// blocks, markers and text of the article are those of a whole render,
// whichever boxes hold them.

import type { Segment } from './segments';

export const BOX_CLASS = 'article-box';
/**
 * A box whose blocks have never been near the view: in a long document they
 * are not drawn at all (display: none), so that the engine neither styles
 * nor lays them out, and the box keeps its estimated height.
 */
export const ASLEEP_CLASS = 'asleep';
/** The class of an article long enough for its boxes to sleep. */
export const LONG_ARTICLE_CLASS = 'large-document';

/** A box holds about this many nodes (blocks and their markers); the next segment after that begins a new one. */
const BOX_NODES = 160;
/** Source characters an estimated line of a sleeping box holds. */
const CHARACTERS_PER_LINE = 48;
/** Lines an estimated block takes beyond its text: its margins. */
const LINES_PER_BLOCK = 0.8;
/** Source characters a node stands for where a box's source is not known: about those of half a block. */
const CHARACTERS_PER_NODE = 100;

export function isBox(node: Node | null): node is HTMLElement {
  return node !== null && node.nodeType === Node.ELEMENT_NODE && (node as Element).classList.contains(BOX_CLASS);
}

function newBox(owner: Document): HTMLElement {
  const box = owner.createElement('div');
  box.className = `${BOX_CLASS} ${ASLEEP_CLASS}`;
  return box;
}

/** Gives a box the height it takes while it sleeps, from its source characters and blocks. */
function estimate(box: HTMLElement, characters: number, nodes: number): void {
  const lines = characters / CHARACTERS_PER_LINE + (nodes / 2) * LINES_PER_BLOCK;
  // While it sleeps, the style sheet gives the box this height (through a
  // property that no block in it inherits).
  box.style.setProperty('--box-height', `calc(${Math.max(1, Math.round(lines))} * 1lh)`);
}

/**
 * Puts the top-level nodes of a rendered piece into boxes, in order, and
 * gives the boxes in a new fragment. A box ends at the first segment's
 * marker after it holds `BOX_NODES` nodes. `segments` are the piece's, `end`
 * is where its source ends (body offsets), for the boxes' estimated heights.
 */
export function packIntoBoxes(fragment: DocumentFragment, segments: readonly Segment[], end: number): DocumentFragment {
  const owner = fragment.ownerDocument;
  const starts = new Map<Node, number>();
  for (const segment of segments) starts.set(segment.marker, segment.start);
  const boxes = owner.createDocumentFragment();
  let box: HTMLElement | null = null;
  let nodes = 0;
  let boxStart = segments[0]?.start ?? end;
  for (let node = fragment.firstChild; node !== null; ) {
    const next: ChildNode | null = node.nextSibling;
    const start = starts.get(node);
    if (box === null || (start !== undefined && nodes >= BOX_NODES)) {
      if (box !== null) estimate(box, start! - boxStart, nodes);
      box = newBox(owner);
      boxes.append(box);
      nodes = 0;
      if (start !== undefined) boxStart = start;
    }
    box.append(node);
    nodes += 1;
    node = next;
  }
  if (box !== null) estimate(box, end - boxStart, nodes);
  return boxes;
}

/** The first node of the article, inside its first box. */
export function firstArticleNode(container: Element): Node | null {
  return container.firstChild?.firstChild ?? null;
}

/**
 * Takes the article's nodes from `first` up to, not including, `end` (null:
 * to the last one) out of their boxes, and the boxes it empties, except
 * `keep`. A box whose nodes all go is taken out whole; the rest go one node
 * at a time, without a live range: WebKit keeps every Range object up to date
 * on every change of its boundary's children until the collector takes it,
 * and leftover ranges on the article made each later change there walk its
 * children (a few thousand changes of a long article then cost minutes).
 */
export function removeArticleNodes(container: Element, first: Node | null, end: Node | null, keep: Node | null = null): void {
  let box: Node | null = first?.parentNode ?? null;
  let node = first;
  while (box !== null && box.parentNode === container) {
    const nextBox: Node | null = box.nextSibling;
    const endHere = end !== null && end.parentNode === box;
    if (node === box.firstChild && !endHere && box !== keep) {
      container.removeChild(box);
    } else {
      while (node !== null && node !== end) {
        const next: Node | null = node.nextSibling;
        box.removeChild(node);
        node = next;
      }
      if (box.firstChild === null && box !== keep) container.removeChild(box);
    }
    if (endHere || nextBox === null) return;
    box = nextBox;
    node = box.firstChild;
  }
}

/**
 * Puts boxes (a fragment of them) into the article before the box that
 * holds `before`, an article node (null: at the end). A box that holds
 * nodes before `before` is first cut in two there.
 */
export function insertBoxes(container: Element, boxes: DocumentFragment, before: Node | null): void {
  if (before === null) {
    container.append(boxes);
    return;
  }
  const box = before.parentNode as HTMLElement;
  if (before !== box.firstChild) {
    // The head keeps the box's estimate and whether it sleeps.
    const head = newBox(box.ownerDocument);
    head.className = box.className;
    head.style.cssText = box.style.cssText;
    while (box.firstChild !== before) head.append(box.firstChild!);
    container.insertBefore(head, box);
  }
  container.insertBefore(boxes, box);
}

/**
 * Replaces the article's nodes from `first` up to `end` (null: to the last
 * one) by the top-level nodes of `fragment`, a rendered piece whose
 * segments are `segments` and whose source ends at `sourceEnd`. A piece of a
 * few blocks joins the box of `first`; a longer one gets boxes of its own,
 * after that box's nodes before it and before its nodes from `end` on.
 */
export function replaceArticleNodes(
  container: Element,
  first: Node,
  end: Node | null,
  fragment: DocumentFragment,
  segments: readonly Segment[],
  sourceEnd: number,
): void {
  const host = first.parentNode as HTMLElement;
  removeArticleNodes(container, first, end, host);
  const inHost = end !== null && end.parentNode === host;
  if (fragment.childNodes.length <= BOX_NODES) {
    host.insertBefore(fragment, inHost ? end : null);
    return;
  }
  const boxes = packIntoBoxes(fragment, segments, sourceEnd);
  if (inHost) {
    // The tail sleeps if the box it comes from did.
    const tail = newBox(host.ownerDocument);
    tail.className = host.className;
    let nodes = 0;
    for (let node: Node | null = end; node !== null; nodes++) {
      const next: Node | null = node.nextSibling;
      tail.append(node);
      node = next;
    }
    estimate(tail, nodes * CHARACTERS_PER_NODE, nodes);
    boxes.append(tail);
  }
  container.insertBefore(boxes, host.nextSibling);
  if (host.firstChild === null) container.removeChild(host);
}

/** Takes every box under `root` away and leaves its nodes in its place: for the print copy, which is never on screen. */
export function joinBoxes(root: Element): void {
  for (const box of root.querySelectorAll(`.${BOX_CLASS}`)) box.replaceWith(...box.childNodes);
}
