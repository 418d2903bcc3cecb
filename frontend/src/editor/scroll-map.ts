// Linked scrolling between the editor and the preview. The scroll map pairs
// editor scroll offsets with preview scroll offsets at the start of every
// rendered top-level block; a scroll of one pane is carried to the other by
// interpolating between the two neighbouring pairs. The map is measured once
// per change of text, editor width or preview layout, so that each scroll
// event costs one binary search.
//
// The arithmetic (pairs, interpolation, echo guard) is pure and tests without
// a page; buildScrollMap does the measuring in the page.

import { isBox } from '../render/boxes';
import { measurable } from '../render/waking';
import type { SourceMarker } from '../render/postprocess';

/** (editor scroll offset, preview scroll offset), strictly increasing in both. */
export type Pair = readonly [number, number];

/** How far a pane may be from the offset linked scrolling gave it and still count as its echo. */
export const ECHO_PIXELS = 2;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/**
 * The target offset for a source offset. With fewer than two pairs there is
 * nothing to go by and the result is 0; below the first pair and above the
 * last the result stays at the ends.
 */
export function interpolate(pairs: readonly Pair[], offset: number): number {
  if (pairs.length < 2) return 0;
  let low = 0;
  let high = pairs.length - 1;
  while (high - low > 1) {
    const middle = (low + high) >> 1;
    if (pairs[middle][0] <= offset) low = middle;
    else high = middle;
  }
  const [x0, y0] = pairs[low];
  const [x1, y1] = pairs[high];
  const t = clamp((offset - x0) / Math.max(1, x1 - x0), 0, 1);
  return y0 + t * (y1 - y0);
}

/**
 * The map from measured block positions: it starts at (0, 0) and ends at the
 * two greatest scroll offsets. A measured pair is kept only when both members
 * move forward and stay below the ends, so that the map is strictly
 * increasing and blocks that do not move one of the panes are skipped.
 */
export function mapPairs(measured: ReadonlyArray<Pair>, editorEnd: number, previewEnd: number): Pair[] {
  const pairs: Pair[] = [[0, 0]];
  let [lastEditor, lastPreview] = pairs[0];
  for (const [rawEditor, rawPreview] of measured) {
    const editor = clamp(rawEditor, 0, editorEnd);
    const preview = clamp(rawPreview, 0, previewEnd);
    if (editor > lastEditor && preview > lastPreview && editor < editorEnd && preview < previewEnd) {
      pairs.push([editor, preview]);
      lastEditor = editor;
      lastPreview = preview;
    }
  }
  pairs.push([editorEnd, previewEnd]);
  return pairs;
}

export function swapPairs(pairs: readonly Pair[]): Pair[] {
  return pairs.map(([editor, preview]) => [preview, editor] as const);
}

/** A scrolling pane as linked scrolling sees it. */
export interface ScrollPane {
  scrollTop: number;
}

export type Side = 'editor' | 'preview';

/**
 * The follower procedure with its feedback guards. `map` returns the pairs
 * (building them when needed) and `enabled` whether linked scrolling is on
 * and the editor is visible.
 */
export class ScrollFollower {
  /** The offset linked scrolling last gave each pane, or null. */
  private guards: Record<Side, number | null> = { editor: null, preview: null };
  private swappedFor: readonly Pair[] | null = null;
  private swapped: Pair[] = [];

  constructor(
    private readonly panes: Record<Side, ScrollPane>,
    private readonly map: () => readonly Pair[],
    private readonly enabled: () => boolean,
  ) {}

  clearGuards(): void {
    this.guards.editor = null;
    this.guards.preview = null;
  }

  /** Carries a scroll of `source` to the other pane. */
  follow(source: Side): void {
    if (!this.enabled()) return;
    const from = this.panes[source];
    const guard = this.guards[source];
    if (guard !== null && Math.abs(from.scrollTop - guard) <= ECHO_PIXELS) return;
    this.guards[source] = null;

    const pairs = this.map();
    let oriented: readonly Pair[] = pairs;
    if (source === 'preview') {
      if (this.swappedFor !== pairs) {
        this.swapped = swapPairs(pairs);
        this.swappedFor = pairs;
      }
      oriented = this.swapped;
    }
    const targetSide: Side = source === 'editor' ? 'preview' : 'editor';
    const target = this.panes[targetSide];
    target.scrollTop = interpolate(oriented, from.scrollTop);
    this.guards[targetSide] = target.scrollTop;
  }
}

/** The editor's styles that decide where its lines wrap and how tall they are. */
const MIRRORED_STYLES = [
  'font-family',
  'font-size',
  'font-weight',
  'font-style',
  'font-variant',
  'font-stretch',
  'font-feature-settings',
  'font-kerning',
  'letter-spacing',
  'line-height',
  'padding-top',
  'padding-right',
  'padding-bottom',
  'padding-left',
  'tab-size',
  'word-spacing',
  'text-indent',
] as const;

/**
 * Where a marker's place in the preview is read. A marker that stands
 * directly in one of the article's boxes is not drawn (see markdown.css), so
 * its place is the block it stands before; a marker within raw HTML is drawn
 * where it is. In a box not laid out, the box stands for all its blocks.
 */
function placeOf(marker: HTMLElement): Element | null {
  if (!isBox(marker.parentElement)) return measurable(marker);
  let next = marker.nextElementSibling;
  while (next?.classList.contains('source-position')) next = next.nextElementSibling;
  return next === null ? null : measurable(next);
}

/**
 * Measures the map: the editor text is laid out in an invisible mirror of the
 * editor with a zero-width mark before each rendered block's source offset,
 * and each mark's height is paired with its block's place in the preview.
 */
export function buildScrollMap(
  editor: HTMLTextAreaElement,
  preview: HTMLElement,
  markers: readonly SourceMarker[],
  text: string,
): Pair[] {
  const style = getComputedStyle(editor);
  const mirror = document.createElement('div');
  mirror.className = 'source-mirror';
  mirror.setAttribute('aria-hidden', 'true');
  for (const name of MIRRORED_STYLES) mirror.style.setProperty(name, style.getPropertyValue(name));
  Object.assign(mirror.style, {
    position: 'fixed',
    left: '-100000px',
    top: '0',
    visibility: 'hidden',
    boxSizing: 'border-box',
    whiteSpace: 'pre-wrap',
    overflowWrap: 'break-word',
    wordBreak: 'normal',
    border: '0',
    margin: '0',
    width: `${editor.clientWidth}px`,
    height: 'auto',
  });

  // The markers within the text whose blocks are shown, with those blocks.
  const used: { offset: number; place: Element }[] = [];
  for (const marker of markers) {
    if (marker.offset > text.length || !marker.element.isConnected) continue;
    const place = placeOf(marker.element);
    if (place !== null && place.getClientRects().length > 0) used.push({ offset: marker.offset, place });
  }
  const spans: HTMLSpanElement[] = [];
  let cursor = 0;
  for (const { offset } of used) {
    if (offset > cursor) mirror.append(text.slice(cursor, offset));
    cursor = Math.max(cursor, offset);
    const span = document.createElement('span');
    span.textContent = '\u200b';
    mirror.append(span);
    spans.push(span);
  }
  mirror.append(text.slice(cursor) + '\n');
  document.body.append(mirror);

  const editorEnd = Math.max(0, editor.scrollHeight - editor.clientHeight);
  const previewEnd = Math.max(0, preview.scrollHeight - preview.clientHeight);
  const paddingTop = parseFloat(style.paddingTop) || 0;
  const mirrorTop = mirror.getBoundingClientRect().top;
  const previewTop = preview.getBoundingClientRect().top;
  const previewScroll = preview.scrollTop;
  const measured: Pair[] = spans.map((span, index) => [
    span.getBoundingClientRect().top - mirrorTop - paddingTop,
    used[index].place.getBoundingClientRect().top - previewTop + previewScroll,
  ]);
  mirror.remove();
  return mapPairs(measured, editorEnd, previewEnd);
}
