// The article's boxes. The rendered blocks and their source markers stand in
// boxes of a few dozen segments each, and the engine lays out a box only
// while it is near the view (`content-visibility: auto`); until then a box
// takes a height estimated from its source.
//
// Laying out the article walks all of its children. With the blocks directly
// in the article, every join of a long render and every keystroke walked tens
// of thousands of them (an 8 MiB document: about 40,000 blocks, 50 to 500 ms
// a change); with boxes it walks a few hundred, and only the boxes near the
// view lay out their blocks. The boxes stay for good: a box is never
// unwrapped, since moving its blocks again would cost their style and layout.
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
/** The class of an article long enough for its boxes to be laid out near the view only, and to sleep. */
export const LONG_ARTICLE_CLASS = 'large-document';
/** How far beyond the view, in view heights, a box wakes. */
const WAKE_MARGIN = '200%';

/** A box holds about this many nodes (blocks and their markers); the next segment after that begins a new one. */
const BOX_NODES = 160;
/** Past this many nodes a box ends at any segment, not only before a heading. */
const BOX_NODES_MOST = 320;
/** Source characters an estimated line holds, before a box has been laid out. */
const CHARACTERS_PER_LINE = 48;
/** Lines an estimated block takes beyond its text: its margins. */
const LINES_PER_BLOCK = 0.8;
/** Source characters a node stands for where a box's source is not known: about those of half a block. */
const CHARACTERS_PER_NODE = 100;

const HEADING = /^h[1-6]$/;

export function isBox(node: Node | null): node is HTMLElement {
  return node !== null && node.nodeType === Node.ELEMENT_NODE && (node as Element).classList.contains(BOX_CLASS);
}

function newBox(owner: Document): HTMLElement {
  const box = owner.createElement('div');
  box.className = `${BOX_CLASS} ${ASLEEP_CLASS}`;
  return box;
}

/** Gives a box the height it takes until it is first laid out, from its source characters and blocks. */
function estimate(box: HTMLElement, characters: number, nodes: number): void {
  const lines = characters / CHARACTERS_PER_LINE + (nodes / 2) * LINES_PER_BLOCK;
  // Set on the box itself rather than through an inherited property, which every block in it would carry.
  box.style.setProperty('contain-intrinsic-block-size', `auto calc(${Math.max(1, Math.round(lines))} * 1lh)`);
}

/**
 * Puts the top-level nodes of a rendered piece into boxes, in order, and
 * gives the boxes in a new fragment. A box ends, at a segment's marker, once
 * it holds `BOX_NODES` nodes and the segment begins with a heading, or once
 * it holds `BOX_NODES_MOST`: where a box ends, the two blocks' margins add up
 * instead of collapsing, which before a heading the style sheet makes up for.
 * `segments` are the piece's, `end` is where its source ends (body offsets),
 * for the boxes' estimated heights.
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
    const ends = start !== undefined && (nodes >= BOX_NODES_MOST || (nodes >= BOX_NODES && HEADING.test((next as Element | null)?.localName ?? '')));
    if (box === null || ends) {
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
    const head = newBox(box.ownerDocument);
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
    const tail = newBox(host.ownerDocument);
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

/** The boxes the engine reports as not laid out (out of the view). */
const skipped = new WeakSet<Element>();

/**
 * Wakes the box that holds `element` and reads the element's place, which
 * makes the engine lay out the box if it had not: the engine scrolls to an
 * element only where it has laid it out. Call it after any other change
 * that the element's place depends on, right before scrolling to it.
 */
export function wakeBoxOf(element: Element): void {
  element.closest(`.${BOX_CLASS}`)?.classList.remove(ASLEEP_CLASS);
  element.getBoundingClientRect();
}

/** Wakes every box of `container` that holds a part of the selection, before it is copied. */
function wakeSelected(container: HTMLElement): void {
  const selection = document.getSelection();
  if (selection === null || selection.isCollapsed) return;
  for (const box of container.querySelectorAll(`:scope > .${ASLEEP_CLASS}`)) {
    if (selection.containsNode(box, true)) box.classList.remove(ASLEEP_CLASS);
  }
}

/**
 * Follows which boxes of the container the engine lays out. Reading the
 * place of an element in a box that is not laid out makes the engine lay
 * out the whole box for the answer, so what measures many elements asks
 * `measurable` first.
 */
export function trackBoxes(container: HTMLElement, scroller: HTMLElement): void {
  const anchor = anchorer(scroller);
  if (anchor !== null) {
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) if (isBox(node)) anchor.observe(node);
        for (const node of record.removedNodes) if (isBox(node)) anchor.unobserve(node);
      }
    }).observe(container, { childList: true });
  }
  if (typeof IntersectionObserver === 'function') {
    const near = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          entry.target.classList.remove(ASLEEP_CLASS);
          near.unobserve(entry.target);
        }
      },
      { root: scroller, rootMargin: `${WAKE_MARGIN} 0px` },
    );
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) if (isBox(node) && node.classList.contains(ASLEEP_CLASS)) near.observe(node);
      }
    }).observe(container, { childList: true });
  } else {
    // Without a way to tell what is near the view, every box is drawn.
    new MutationObserver(() => {
      for (const box of container.querySelectorAll(`:scope > .${ASLEEP_CLASS}`)) box.classList.remove(ASLEEP_CLASS);
    }).observe(container, { childList: true });
  }
  document.addEventListener('copy', () => wakeSelected(container), true);
  container.addEventListener(
    'contentvisibilityautostatechange',
    (event) => {
      const box = event.target;
      if (!isBox(box as Node)) return;
      if ((event as Event & { skipped: boolean }).skipped) skipped.add(box as Element);
      else skipped.delete(box as Element);
    },
    true,
  );
}

/** How long after its last scroll event the view counts as moving (an animated scroll, a wheel). */
const MOVING_MS = 150;

/**
 * Keeps what the reader sees in place while boxes above it change height,
 * in an engine that does not do so itself (scroll anchoring): a box that
 * wakes, or is laid out for the first time, takes its real height in place
 * of its estimate, and everything below it moves. The reading area scrolls
 * by as much as the boxes wholly above its top grew; a view at the end stays
 * at the end. While the view moves (an animated scroll to the end, say),
 * scrolling would stop it short, so the change waits until it stands still;
 * a move that reached the end then goes to the end as it is now. Null where
 * the engine anchors by itself or cannot report sizes.
 */
function anchorer(scroller: HTMLElement): ResizeObserver | null {
  if (typeof ResizeObserver !== 'function' || typeof CSS === 'undefined' || CSS.supports('overflow-anchor', 'auto')) return null;
  const heights = new WeakMap<Element, number>();
  const greatest = () => scroller.scrollHeight - scroller.clientHeight;
  let lastScroll = -Infinity;
  // Whether the current move reached the end, and what waits for its end.
  let reachedEnd = false;
  let pending = 0;
  let quiet: ReturnType<typeof setTimeout> | undefined;
  let atEnd = false;
  let own = false;
  const scrollTo = (top: number) => {
    own = true;
    scroller.scrollTop = top;
  };
  const settle = () => {
    clearTimeout(quiet);
    quiet = undefined;
    if (reachedEnd && scroller.scrollTop > 0) scrollTo(greatest());
    else if (pending !== 0) scrollTo(scroller.scrollTop + pending);
    pending = 0;
    atEnd = scroller.scrollTop >= greatest() - 2;
  };
  scroller.addEventListener(
    'scroll',
    () => {
      const now = performance.now();
      if (own) {
        own = false;
      } else {
        if (now - lastScroll > MOVING_MS) reachedEnd = atEnd;
        reachedEnd ||= scroller.scrollTop >= greatest() - 2;
        lastScroll = now;
        clearTimeout(quiet);
        quiet = setTimeout(settle, MOVING_MS);
      }
      atEnd = scroller.scrollTop >= greatest() - 2;
    },
    { passive: true },
  );
  return new ResizeObserver((entries) => {
    const top = scroller.getBoundingClientRect().top;
    let shift = 0;
    for (const entry of entries) {
      const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect.height;
      const before = heights.get(entry.target);
      heights.set(entry.target, height);
      if (before === undefined || !entry.target.isConnected) continue;
      if (entry.target.getBoundingClientRect().bottom <= top) shift += height - before;
    }
    if (quiet !== undefined) {
      pending += shift;
      return;
    }
    if (atEnd && scroller.scrollTop > 0) scrollTo(greatest());
    else if (shift !== 0) scrollTo(scroller.scrollTop + shift);
  });
}

/**
 * What to measure for the place of an element of the article: the element,
 * or the box that holds it while that box is asleep or not laid out (its top
 * is near enough for what is out of view, and costs no layout).
 */
export function measurable(element: Element): Element {
  const box = element.closest(`.${BOX_CLASS}`);
  if (box === null) return element;
  const asleep = box.classList.contains(ASLEEP_CLASS) && box.parentElement?.classList.contains(LONG_ARTICLE_CLASS) === true;
  return asleep || skipped.has(box) ? box : element;
}
