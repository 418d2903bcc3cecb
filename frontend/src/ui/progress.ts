// Reading progress in the status bar, the back-to-top button and the active
// section, kept up to date after every render, while the reading area
// scrolls (at most once every 16 ms), when it changes size, when the window
// gets the focus and when a picture of the article loads. The active section
// is announced to its listeners (the outline marks it).

import { measurable } from '../render/waking';
import type { Heading } from '../render/postprocess';
import { onRendered } from '../render/rendered';
import { state } from '../state';
import { byId } from './dom';
import { prefersReducedMotion } from './motion';

const BACK_TOP_OFFSET = 300;
const THROTTLE_MS = 16;
/** A heading counts as reached once its top is at most this far below the top of the reading area. */
export const ACTIVE_LINE = 100;

export function progressPercent(offset: number, greatest: number): number {
  if (greatest <= 3) return 100;
  return Math.min(100, Math.max(0, Math.round((offset / greatest) * 100)));
}

/**
 * The index of the active heading among the rendered ones, given their tops
 * relative to the top of the reading area: the last one at most 100 pixels
 * down, else the first; at the very end of a scrollable document, the last.
 * -1 when no heading is rendered.
 */
export function activeHeadingIndex(tops: readonly number[], offset: number, greatest: number): number {
  return activeHeadingAt(tops.length, (index) => tops[index], offset, greatest);
}

/**
 * `activeHeadingIndex` over `count` headings in document order, whose tops
 * only grow down the document, reading as few of them as it can: `top`
 * gives a heading's top, or null for one that is not rendered (it takes up
 * no room). A long document has thousands of headings, and reading every
 * heading's box after each render would hold the page.
 */
export function activeHeadingAt(count: number, top: (index: number) => number | null, offset: number, greatest: number): number {
  const known = new Map<number, number | null>();
  const read = (index: number) => {
    if (!known.has(index)) known.set(index, top(index));
    return known.get(index)!;
  };
  let first = 0;
  while (first < count && read(first) === null) first += 1;
  if (first === count) return -1;
  if (greatest > 3 && offset >= greatest - 2) {
    let last = count - 1;
    while (read(last) === null) last -= 1;
    return last;
  }
  // The last rendered heading within the line, found by halving.
  let active = first;
  let low = first + 1;
  let high = count - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    let probe = middle;
    while (probe <= high && read(probe) === null) probe += 1;
    if (probe > high) {
      high = middle - 1;
    } else if (read(probe)! <= ACTIVE_LINE) {
      active = probe;
      low = probe + 1;
    } else {
      high = middle - 1;
    }
  }
  return active;
}

/** The headings that take up room on the page, with their tops. */
export interface HeadingPositions {
  elements: HTMLElement[];
  tops: number[];
}

/** The headings of the latest render. */
let headings: readonly Heading[] = [];

/**
 * The rendered headings with their tops within the article, measured once
 * per layout: reading every heading's box on every scroll would cost
 * milliseconds per update in a document with thousands of headings. A new
 * render, or an article of another size than when measured, measures again.
 */
let measured: (HeadingPositions & { width: number; height: number }) | null = null;

function measureHeadings(box: DOMRect): HeadingPositions {
  if (measured && measured.width === box.width && measured.height === box.height) return measured;
  const article = byId('markdown');
  const base = box.top;
  const elements: HTMLElement[] = [];
  const tops: number[] = [];
  for (const heading of headings) {
    const element = document.getElementById(heading.id);
    if (!element || !article.contains(element)) continue;
    const place = measurable(element);
    if (place.getClientRects().length === 0) continue;
    elements.push(element);
    tops.push(place.getBoundingClientRect().top - base);
  }
  measured = { elements, tops, width: box.width, height: box.height };
  return measured;
}

/** The rendered headings of the latest render, in document order, with their tops relative to the top of the reading area. */
export function headingPositions(): HeadingPositions {
  const box = byId('markdown').getBoundingClientRect();
  const { elements, tops } = measureHeadings(box);
  const shift = box.top - byId('reader').getBoundingClientRect().top;
  return { elements, tops: tops.map((top) => top + shift) };
}

type ActiveListener = (id: string | null) => void;

const activeListeners: ActiveListener[] = [];

/** Hears the id of the active heading (null without headings) on every update of the progress. */
export function onActiveHeading(listener: ActiveListener): void {
  activeListeners.push(listener);
}

export function updateProgress(): void {
  if (!state.currentDocument) return;
  const reader = byId('reader');
  const offset = reader.scrollTop;
  const greatest = reader.scrollHeight - reader.clientHeight;
  const progress = progressPercent(offset, greatest);
  const figure = byId('reading-progress');
  figure.textContent = `${progress}%`;
  figure.title = `阅读进度 ${progress}%`;
  byId('back-top').hidden = offset < BACK_TOP_OFFSET;

  const article = byId('markdown');
  const base = reader.getBoundingClientRect().top;
  const elements: (HTMLElement | null)[] = [];
  const top = (index: number): number | null => {
    const element = document.getElementById(headings[index].id);
    if (!element || !article.contains(element)) return null;
    const place = measurable(element);
    if (place.getClientRects().length === 0) return null;
    elements[index] = element;
    return place.getBoundingClientRect().top - base;
  };
  const index = activeHeadingAt(headings.length, top, offset, greatest);
  const active = index === -1 ? (headings[0]?.id ?? null) : elements[index]!.id;
  for (const listener of activeListeners) listener(active);
}

export function installProgress(): void {
  // A render brings a new heading list, measured afresh.
  onRendered((rendered) => {
    headings = rendered.headings;
    measured = null;
    updateProgress();
  });
  const reader = byId('reader');
  let last = 0;
  let pending: ReturnType<typeof setTimeout> | undefined;
  const onScroll = () => {
    const now = performance.now();
    if (now - last >= THROTTLE_MS) {
      last = now;
      updateProgress();
    } else if (pending === undefined) {
      pending = setTimeout(() => {
        pending = undefined;
        last = performance.now();
        updateProgress();
      }, THROTTLE_MS);
    }
  };
  reader.addEventListener('scroll', onScroll, { passive: true });
  window.addEventListener('focus', updateProgress);
  new ResizeObserver(() => updateProgress()).observe(reader);
  const article = byId('markdown');
  // Pictures, diagrams, opened sections and a new width all move the headings.
  new ResizeObserver(() => updateProgress()).observe(article);
  article.addEventListener('load', updateProgress, true);
  byId('back-top').addEventListener('click', () => {
    reader.scrollTo({ top: 0, behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
  });
}
