// Remembered reading positions of local documents, by path, in
// "ombrel-positions". A position is the last heading passed (with its
// distance from the top of the reading area) and the scrolled share of the
// document; restoring prefers the heading and falls back to the share when
// the heading is gone. The 30 most recently updated positions are kept.

import { platform } from '../platform';
import { rendering, renderSettled } from '../render/jobs';
import { state, type ReaderDocument } from '../state';
import { byId } from '../ui/dom';
import { headingPositions } from '../ui/progress';
import { showToast } from '../ui/toast';
import { landOn } from './landing';
import { isEditing } from './outline';
import { readFlag, readStored, writeStored } from './storage';

export interface ReadingPosition {
  anchor: string;
  offset: number;
  ratio: number;
  updated: number;
}

export type Positions = Record<string, ReadingPosition>;

export const POSITION_LIMIT = 30;
export const SAVE_DELAY_MS = 250;
/** The anchor is the last heading whose top is at most this far below the top of the reading area. */
export const ANCHOR_LINE = 50;
export const CLEAR_QUESTION = '清空全部阅读进度？原文件和最近文档记录会保留。';
export const CLEARED = '已清空阅读进度，继续阅读会记下新的位置。';

function isPosition(value: unknown): value is ReadingPosition {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.anchor === 'string' &&
    Number.isFinite(entry.offset) &&
    Number.isFinite(entry.ratio) &&
    Number.isFinite(entry.updated)
  );
}

/** The stored positions; anything but a JSON object reads as none, and malformed entries are left out. */
export function parsePositions(stored: string | null): Positions {
  if (stored === null) return {};
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return {};
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const positions: Positions = {};
  for (const [path, entry] of Object.entries(value)) {
    if (isPosition(entry)) positions[path] = entry;
  }
  return positions;
}

/** The positions with one entry set, newest first, cut to the 30 most recently updated. */
export function withPosition(positions: Positions, path: string, entry: ReadingPosition): Positions {
  const entries = Object.entries({ ...positions, [path]: entry });
  entries.sort((a, b) => b[1].updated - a[1].updated);
  return Object.fromEntries(entries.slice(0, POSITION_LIMIT));
}

/**
 * Where the reading area should scroll to for an entry: by the anchor's
 * distance when the anchor is present (its top relative to the reading
 * area's top given), else to the stored share of the greatest offset.
 */
export function restoredOffset(entry: ReadingPosition, scrollTop: number, anchorTop: number | null, greatest: number): number {
  if (anchorTop !== null) return scrollTop + anchorTop - entry.offset;
  return Math.min(1, Math.max(0, entry.ratio)) * greatest;
}

let restoring = false;
/** The document whose remembered position waits for its render to complete. */
let waitingToRestore: string | null = null;
let pendingSave: ReturnType<typeof setTimeout> | undefined;

/** Positions are kept for local files of the desktop program, outside edit mode, when the user wants it. */
function remembers(): boolean {
  const doc = state.currentDocument;
  return (
    platform.native &&
    doc !== null &&
    state.sourceKind === 'native' &&
    doc.path !== '' &&
    !isEditing() &&
    readFlag('ombrel-remember-position')
  );
}

export function readPositions(): Positions {
  return parsePositions(readStored('ombrel-positions'));
}

/**
 * The document last left. Its position was stored on leaving it; what the
 * view shows afterwards, until another document is current (the next one's
 * first screen, shown ahead of its acceptance), is not its position.
 */
let left: ReaderDocument | null = null;

/** Stores the position of the current document. */
export function storePosition(): void {
  if (restoring || waitingToRestore !== null || !remembers() || state.currentDocument === left) return;
  const reader = byId('reader');
  const { elements, tops } = headingPositions();
  let anchor: HTMLElement | null = null;
  let anchorTop = 0;
  for (let index = 0; index < elements.length && tops[index] <= ANCHOR_LINE; index += 1) {
    anchor = elements[index];
    anchorTop = tops[index];
  }
  const greatest = reader.scrollHeight - reader.clientHeight;
  const entry: ReadingPosition = {
    anchor: anchor?.id ?? '',
    offset: anchor ? anchorTop : 0,
    ratio: reader.scrollTop / Math.max(1, greatest),
    updated: Date.now(),
  };
  writeStored('ombrel-positions', JSON.stringify(withPosition(readPositions(), state.currentDocument!.path, entry)));
}

/** Scrolls a newly accepted document to its remembered position, if it has one. */
export function restorePosition(): void {
  if (!remembers()) return;
  const path = state.currentDocument!.path;
  const entry = readPositions()[path];
  if (!entry) return;
  const reader = byId('reader');
  const article = byId('markdown');
  if (rendering(article)) {
    // A long document still being laid out is not yet as long as it will
    // be: the position is restored once it is complete, unless the reader
    // moved meanwhile; until then the position is not stored.
    waitingToRestore = path;
    void renderSettled(article).then(() => {
      if (waitingToRestore !== path) return;
      waitingToRestore = null;
      if (state.currentDocument?.path === path && reader.scrollTop === 0) restorePosition();
    });
    return;
  }
  waitingToRestore = null;
  const anchor = entry.anchor ? document.getElementById(entry.anchor) : null;
  restoring = true;
  try {
    if (anchor !== null && article.contains(anchor)) {
      // The heading is held at its distance while the images above it load
      // and, in a long document, the blocks on the way take their real size.
      landOn(anchor, entry.offset, false);
    } else {
      reader.scrollTop = restoredOffset(entry, reader.scrollTop, null, reader.scrollHeight - reader.clientHeight);
    }
  } finally {
    restoring = false;
  }
}

export function cancelPositionSave(): void {
  clearTimeout(pendingSave);
  pendingSave = undefined;
}

/** Stores the position 250 ms after the last scroll. */
export function schedulePositionSave(): void {
  cancelPositionSave();
  pendingSave = setTimeout(() => {
    pendingSave = undefined;
    storePosition();
  }, SAVE_DELAY_MS);
}

export function clearPositions(): void {
  if (!window.confirm(CLEAR_QUESTION)) return;
  cancelPositionSave();
  writeStored('ombrel-positions', '{}');
  showToast(CLEARED);
}

/** Saves after scrolling and when the page is hidden; wires the clear button. */
export function installPositions(): void {
  byId('reader').addEventListener('scroll', schedulePositionSave, { passive: true });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') storePosition();
  });
  byId('clear-positions').addEventListener('click', clearPositions);
}

/** Before another document replaces the current one: its position is stored now and no save is left pending. */
export function leavePosition(): void {
  storePosition();
  left = state.currentDocument;
  waitingToRestore = null;
  cancelPositionSave();
}
