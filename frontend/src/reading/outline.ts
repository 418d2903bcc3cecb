// The outline beside the reading area: its entries, built again on every
// render from its headings, the filter, the marking of the section that the
// reading progress reports active, and whether the outline is shown at all.
// The wish to see it ("ombrel-outline") is the user's; edit mode, focus mode
// and the lack of a document hide it whatever the wish.

import { applyShortcutTitles } from '../open/shortcuts';
import { platform } from '../platform';
import type { Heading } from '../render/postprocess';
import { onRendered } from '../render/rendered';
import { state } from '../state';
import { byId } from '../ui/dom';
import { onActiveHeading, updateProgress } from '../ui/progress';
import { refreshStatus } from '../ui/status';
import { scrollToAnchor } from './anchor';
import { readFlag, writeFlag } from './storage';

export const OUTLINE_EMPTY = '文档中暂无标题。';
export const OUTLINE_EMPTY_HINT = '使用 # 标题可生成目录。';
/** Viewport widths up to this one are the narrow layout. */
export const NARROW_WIDTH = 720;

let outlineWanted = readFlag('ombrel-outline');
let activeId: string | null = null;
/** The entries by heading id, so that marking the active one touches two entries, not all. */
let entryById = new Map<string, HTMLAnchorElement>();
const afterApply: Array<() => void> = [];

/** Indentation steps of a heading: its level below the document's highest, at most three. */
export function outlineDepth(level: number, highest: number): number {
  return Math.min(level - highest, 3);
}

/**
 * The highest (smallest) level among `headings`. A loop rather than a spread
 * into Math.min: a document of a few hundred thousand headings would
 * overflow the call stack.
 */
export function highestLevel(headings: readonly Heading[]): number {
  let highest = Infinity;
  for (const heading of headings) highest = Math.min(highest, heading.level);
  return highest;
}

export function isEditing(): boolean {
  return state.editing;
}

export function isFocusMode(): boolean {
  return document.documentElement.classList.contains('focus-mode');
}

export function isNarrow(): boolean {
  return window.innerWidth <= NARROW_WIDTH;
}

export function outlineShown(): boolean {
  return !byId('outline').hidden;
}

/** Runs after every change of the outline's visibility (the pane layout follows it). */
export function onOutlineApplied(listener: () => void): void {
  afterApply.push(listener);
}

/** Shows the outline exactly when it is wanted, a document is current and neither edit nor focus mode is on. */
export function applyOutline(): void {
  const hasDocument = state.currentDocument !== null;
  const editing = isEditing();
  const shown = outlineWanted && hasDocument && !editing && !isFocusMode();
  byId('outline').hidden = !shown;
  document.documentElement.classList.toggle('with-outline', shown);

  const toggle = byId<HTMLButtonElement>('outline-toggle');
  toggle.disabled = !hasDocument || editing;
  toggle.classList.toggle('is-active', shown);
  toggle.setAttribute('aria-expanded', String(shown));
  const label = shown ? '收起目录' : '显示目录';
  toggle.setAttribute('aria-label', label);
  toggle.title = `${label}（${platform.modifier} ⇧ O）`;
  writeFlag('ombrel-outline', outlineWanted);

  for (const listener of afterApply) listener();
  // The shortcut titles are written again, and then the titles that depend
  // on the document (why reload is off for the sample, saving as a download
  // in the browser) are put back over them: they say more than the keys.
  applyShortcutTitles(byId('app'), platform.apple);
  refreshStatus(state);
  updateProgress();
}

export function setOutlineWanted(wanted: boolean): void {
  outlineWanted = wanted;
  applyOutline();
}

/** The command "outline": only with a document and outside edit mode. */
export function toggleOutline(): void {
  if (!state.currentDocument || isEditing()) return;
  setOutlineWanted(!outlineWanted);
}

/**
 * A list longer than this is put in place a run at a time, one run per
 * task: laying out thousands of entries at once held the page for seconds
 * (20,000 headings: about 2 s in the desktop engine). Each run is a box of
 * its own, so that laying out a new run does not walk every entry before it.
 */
export const OUTLINE_RUN = 400;

/** Every entry of the current outline, in order, whether or not its run is in place yet. */
let allEntries: HTMLAnchorElement[] = [];
/** The pending placement of the current outline's later runs. */
let placing: ReturnType<typeof setTimeout> | undefined;

function entryFor(heading: Heading, highest: number): HTMLAnchorElement {
  const link = document.createElement('a');
  link.href = `#${encodeURIComponent(heading.id)}`;
  link.textContent = heading.text;
  link.title = heading.text;
  link.dataset.heading = heading.id;
  link.style.setProperty('--depth', String(outlineDepth(heading.level, highest)));
  return link;
}

/** Appends the runs from `start` on, one per task, to `items`. */
function placeRuns(items: HTMLElement, start: number): void {
  const run = document.createElement('div');
  run.className = 'outline-run';
  run.append(...allEntries.slice(start, start + OUTLINE_RUN));
  items.append(run);
  const next = start + OUTLINE_RUN;
  placing = next < allEntries.length ? setTimeout(() => placeRuns(items, next), 0) : undefined;
}

/**
 * Rebuilds the entries from the headings of a render. The active section
 * stays marked on the new entries, whether the progress reported it before
 * or reports it after the rebuild. Every entry exists at once, so that the
 * filter and the marking of the active section cover the whole outline
 * while a long one is still being put in place.
 */
export function rebuildOutline(headings: readonly Heading[]): void {
  clearTimeout(placing);
  placing = undefined;
  const active = activeId;
  activeId = null;
  entryById = new Map();
  const items = byId('outline-items');
  items.replaceChildren();
  byId('outline-count').textContent = String(headings.length);
  byId('outline-no-results').hidden = true;
  if (headings.length === 0) {
    allEntries = [];
    const empty = document.createElement('p');
    empty.className = 'outline-empty';
    empty.append(OUTLINE_EMPTY, document.createElement('br'), OUTLINE_EMPTY_HINT);
    items.append(empty);
    return;
  }
  const highest = highestLevel(headings);
  allEntries = headings.map((heading) => {
    const link = entryFor(heading, highest);
    if (!entryById.has(heading.id)) entryById.set(heading.id, link);
    return link;
  });
  if (allEntries.length <= OUTLINE_RUN) items.append(...allEntries);
  else placeRuns(items, 0);
  filterOutline();
  markActiveHeading(active);
}

/** Hides the entries whose text does not contain the filter's text. */
export function filterOutline(): void {
  const query = byId<HTMLInputElement>('outline-filter').value.trim().toLocaleLowerCase();
  const links = allEntries;
  let visible = 0;
  for (const link of links) {
    const match = (link.textContent ?? '').toLocaleLowerCase().includes(query);
    link.hidden = !match;
    if (match) visible += 1;
  }
  byId('outline-no-results').hidden = !(query !== '' && links.length > 0 && visible === 0);
}

/**
 * Marks the entry of the active heading. Only a change does anything; with
 * "ombrel-outline-follow" on, an entry out of the list's view is brought to
 * its middle.
 */
export function markActiveHeading(id: string | null): void {
  if (id === activeId) return;
  const previous = activeId === null ? undefined : entryById.get(activeId);
  previous?.classList.remove('active');
  previous?.removeAttribute('aria-current');
  activeId = id;
  const current = id === null ? undefined : entryById.get(id);
  current?.classList.add('active');
  current?.setAttribute('aria-current', 'location');
  // An entry whose run is not in place yet has no position to bring into view.
  if (!current?.isConnected || current.hidden || !outlineShown() || !readFlag('ombrel-outline-follow')) return;
  const list = byId('outline-items');
  const box = list.getBoundingClientRect();
  const entry = current.getBoundingClientRect();
  if (entry.top >= box.top && entry.bottom <= box.bottom) return;
  list.scrollTop += entry.top + entry.height / 2 - (box.top + box.height / 2);
}

/** Wires the toggle, the close button, the filter and the entries, and follows renders and the progress. */
export function installOutline(): void {
  onRendered((rendered) => {
    if (rendered.headingsChanged) rebuildOutline(rendered.headings);
  });
  onActiveHeading(markActiveHeading);
  byId('outline-toggle').addEventListener('click', () => setOutlineWanted(!outlineWanted));
  byId('outline-close').addEventListener('click', () => setOutlineWanted(false));
  byId('outline-filter').addEventListener('input', filterOutline);
  byId('outline-items').addEventListener('click', (event) => {
    const link = (event.target as Element | null)?.closest<HTMLAnchorElement>('a[data-heading]');
    if (!link) return;
    event.preventDefault();
    scrollToAnchor(link.dataset.heading!);
    if (isNarrow()) setOutlineWanted(false);
  });
}
