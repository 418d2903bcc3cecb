// The find bar: searches the rendered document ("正文") or, in edit mode, the
// editor's text ("源文"), highlights the matches, and moves between them.
// Searches are debounced and always start by removing the previous marks;
// the state of a search lives only while the bar is open.

import { openEnclosingRun } from '../blocks/code-runs';
import { wakeBoxOf } from '../render/waking';
import { openEnclosingParagraphRun } from '../render/paragraph-runs';
import { openEnclosingPart } from '../render/table-parts';
import { state } from '../state';
import { byId } from '../ui/dom';
import {
  CURRENT_CLASS,
  clearMarks,
  countText,
  findOffsets,
  lowerWithOffsets,
  markMatches,
  openEnclosingDetails,
  originalOffset,
} from './find-search';
import { rendering, renderSettled } from '../render/jobs';
import { onRender } from './rendered';

export type FindScope = 'preview' | 'source';

/** Typing in the input searches this long after the last key. */
export const TYPING_DELAY = 120;
/** A finished code block, diagram or formula searches again this long after. */
export const HIGHLIGHTED_DELAY = 80;

let scope: FindScope = 'preview';
let query = '';
let previewMatches: HTMLElement[][] = [];
let sourceMatches: Array<{ start: number; end: number }> = [];
let index = -1;
let timer: ReturnType<typeof setTimeout> | undefined;
let pendingMove = false;
/**
 * A search typed while a long document is still being laid out, which found
 * nothing in the part in place: once the article is complete, the search
 * goes to its first match, as it would have if the whole had been there.
 */
let firstMatchWhenComplete = false;

const bar = () => byId('find-bar');
const article = () => byId('markdown');

function total(): number {
  return scope === 'source' ? sourceMatches.length : previewMatches.length;
}

function showCount(): void {
  byId('find-count').textContent = countText(index, total(), query);
  const none = total() === 0;
  byId<HTMLButtonElement>('find-prev').disabled = none;
  byId<HTMLButtonElement>('find-next').disabled = none;
}

function cancelPending(): void {
  clearTimeout(timer);
  timer = undefined;
  pendingMove = false;
}

function clear(): void {
  // Every mark belongs to a match: without matches there is nothing to look for in a long article.
  if (previewMatches.length > 0) clearMarks(article());
  previewMatches = [];
  sourceMatches = [];
  index = -1;
}

function markCurrent(scroll: boolean): void {
  for (const mark of article().querySelectorAll(`.${CURRENT_CLASS}`)) mark.classList.remove(CURRENT_CLASS);
  const marks = previewMatches[index];
  if (!marks) return;
  for (const mark of marks) mark.classList.add(CURRENT_CLASS);
  if (!scroll) return;
  openEnclosingDetails(marks[0], article());
  openEnclosingRun(marks[0]);
  openEnclosingPart(marks[0]);
  openEnclosingParagraphRun(marks[0]);
  wakeBoxOf(marks[0]);
  marks[0].scrollIntoView({ block: 'center' });
}

function selectInEditor(): void {
  const editor = byId<HTMLTextAreaElement>('editor');
  const { start, end } = sourceMatches[index];
  // While the user works in the find bar the keyboard stays there: typing
  // on in the editor would replace the selected match.
  if (!bar().contains(document.activeElement)) editor.focus({ preventScroll: true });
  editor.setSelectionRange(start, end);
  const length = Math.max(1, editor.value.length);
  editor.scrollTop = (start / length) * (editor.scrollHeight - editor.clientHeight);
}

function move(direction: 1 | -1): void {
  const count = total();
  if (count === 0) {
    showCount();
    return;
  }
  firstMatchWhenComplete = false;
  if (index < 0) index = direction > 0 ? 0 : count - 1;
  else index = (index + direction + count) % count;
  showCount();
  if (scope === 'source') selectInEditor();
  else markCurrent(true);
}

function search(moveFirst: boolean): void {
  const previous = index;
  clear();
  if (bar().hidden) return;
  query = byId<HTMLInputElement>('find-input').value.toLowerCase();
  if (query !== '') {
    if (scope === 'source') {
      const { lower, origin } = lowerWithOffsets(state.editorText);
      sourceMatches = findOffsets(lower, query).map((start) => ({
        start: originalOffset(origin, start, false),
        end: originalOffset(origin, start + query.length, true),
      }));
    } else {
      previewMatches = markMatches(article(), query);
    }
  }
  if (moveFirst) {
    move(1);
    firstMatchWhenComplete = scope === 'preview' && query !== '' && total() === 0 && rendering(article());
    return;
  }
  index = Math.min(previous, total() - 1);
  if (scope === 'preview') markCurrent(false);
  showCount();
}

function runPending(): void {
  const move = pendingMove;
  cancelPending();
  search(move);
}

function schedule(delay: number, moveFirst: boolean): void {
  pendingMove ||= moveFirst;
  clearTimeout(timer);
  timer = setTimeout(runPending, delay);
}

function applyScopeChoice(): void {
  const select = byId<HTMLSelectElement>('find-scope');
  const source = select.querySelector<HTMLOptionElement>('option[value="source"]')!;
  source.disabled = !state.editing;
  if (!state.editing) scope = 'preview';
  select.value = scope;
}

export function openFind(): void {
  bar().hidden = false;
  byId('find-toggle').setAttribute('aria-expanded', 'true');
  applyScopeChoice();
  const input = byId<HTMLInputElement>('find-input');
  input.focus();
  input.select();
  cancelPending();
  search(false);
}

export function findOpen(): boolean {
  return !bar().hidden;
}

/** Closes the bar; with `returnFocus`, focus goes back to the editor in edit mode, else to the toggle. */
export function closeFind(returnFocus = true): void {
  const wasOpen = !bar().hidden;
  bar().hidden = true;
  byId('find-toggle').setAttribute('aria-expanded', 'false');
  cancelPending();
  clear();
  firstMatchWhenComplete = false;
  if (returnFocus && wasOpen) (state.editing ? byId('editor') : byId('find-toggle')).focus();
}

/** Searches again keeping the current match; after every render and every edit-mode switch. */
export function refreshFind(): void {
  applyScopeChoice();
  search(firstMatchWhenComplete && !rendering(article()));
}

/** Moves to the next match, or with `backward` to the previous one. */
export function nextMatch(backward: boolean): void {
  move(backward ? -1 : 1);
}

export function installFind(): void {
  const input = byId<HTMLInputElement>('find-input');
  input.addEventListener('input', () => schedule(TYPING_DELAY, true));
  article().addEventListener('highlighted', () => {
    if (!bar().hidden) schedule(HIGHLIGHTED_DELAY, false);
  });
  const select = byId<HTMLSelectElement>('find-scope');
  select.addEventListener('change', () => {
    scope = select.value === 'source' && state.editing ? 'source' : 'preview';
    cancelPending();
    search(true);
  });
  bar().addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      // A search still waiting for the last keys runs first and shows its first match.
      if (timer !== undefined && pendingMove) runPending();
      else {
        if (timer !== undefined) runPending();
        move(event.shiftKey ? -1 : 1);
      }
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeFind(true);
    }
  });
  byId('find-next').addEventListener('click', () => move(1));
  byId('find-prev').addEventListener('click', () => move(-1));
  byId('find-close').addEventListener('click', () => closeFind(true));
  byId('find-toggle').addEventListener('click', openFind);
  onRender(article(), refreshWhenComplete);
}

let waitingForRender = false;

/**
 * Searches again after a render. While a long document is still being laid
 * out, each new piece would mean a search of the whole article: the search
 * runs once the article is complete instead.
 */
function refreshWhenComplete(): void {
  if (!rendering(article())) {
    refreshFind();
    return;
  }
  if (waitingForRender) return;
  waitingForRender = true;
  void renderSettled(article()).then(() => {
    waitingForRender = false;
    refreshWhenComplete();
  });
}
