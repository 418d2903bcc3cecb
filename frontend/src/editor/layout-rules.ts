// The rules of the pane layout: the ranges and defaults of the outline width
// and the editor's share of the workspace, how stored values are read, how a
// drag moves them and what each key on a resizer does. Pure, so that the
// tables test without a page; editor/panes.ts applies them.

export const OUTLINE_DEFAULT = 224;
export const OUTLINE_MIN = 160;
export const OUTLINE_MAX = 380;
export const OUTLINE_STEP = 16;
export const RATIO_DEFAULT = 0.45;
export const RATIO_MIN = 0.25;
export const RATIO_MAX = 0.75;
export const RATIO_STEP = 0.025;
/** The reading area keeps at least this much of the workspace beside the outline. */
export const READING_MIN = 320;

export type ResizerKind = 'outline' | 'editor';

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Ratios are kept to a thousandth so that key steps add up to the values they name. */
const roundRatio = (value: number) => Math.round(value * 1000) / 1000;

/** A stored number: the default when missing or not finite, else clamped to the range. */
export function parseStoredNumber(stored: string | null, fallback: number, low: number, high: number): number {
  if (stored === null || stored.trim() === '') return fallback;
  const value = Number(stored);
  return Number.isFinite(value) ? clamp(value, low, high) : fallback;
}

/** The width the outline is drawn at in a workspace of the given width. */
export function drawnOutlineWidth(width: number, workspace: number): number {
  return Math.max(OUTLINE_MIN, Math.min(width, workspace - READING_MIN));
}

/** The outline width after a drag by `delta` pixels from `start`. */
export function dragOutline(start: number, delta: number, workspace: number): number {
  return Math.max(OUTLINE_MIN, Math.min(start + delta, OUTLINE_MAX, workspace - READING_MIN));
}

/** The editor ratio after a drag by `delta` pixels along a workspace of `size` pixels. */
export function dragRatio(start: number, delta: number, size: number): number {
  return roundRatio(clamp(start + delta / Math.max(1, size), RATIO_MIN, RATIO_MAX));
}

export function defaultFor(kind: ResizerKind): number {
  return kind === 'outline' ? OUTLINE_DEFAULT : RATIO_DEFAULT;
}

/**
 * The value after a key on a resizer, or null for keys the resizer leaves
 * alone. The first key of each pair makes the value smaller; the editor's
 * resizer moves with Up and Down when the panes are stacked.
 */
export function resizerKey(kind: ResizerKind, stacked: boolean, key: string, value: number): number | null {
  if (key === 'Home') return defaultFor(kind);
  const [smaller, larger] = kind === 'editor' && stacked ? ['ArrowUp', 'ArrowDown'] : ['ArrowLeft', 'ArrowRight'];
  const direction = key === smaller ? -1 : key === larger ? 1 : 0;
  if (direction === 0) return null;
  if (kind === 'outline') return clamp(value + direction * OUTLINE_STEP, OUTLINE_MIN, OUTLINE_MAX);
  return roundRatio(clamp(value + direction * RATIO_STEP, RATIO_MIN, RATIO_MAX));
}
