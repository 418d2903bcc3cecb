// Edit mode and the source editor: switching between reading and editing,
// taking the editor's text as the view's text on every input, and rendering
// it again once typing pauses (never in the middle of an input-method
// composition). The reading interface is told about switches through hooks,
// so that this module does not depend on it.

import { fillEditor, takeEditorText } from '../document/session';
import { LARGE_DOCUMENT, renderEdit } from '../render/current';
import { state } from '../state';
import { byId } from '../ui/dom';
import { icon } from '../ui/icons';
import { refreshFind } from './find';
import { apply as applyPanes } from './panes';

/** Re-rendering waits this long after the last change… */
export const RENDER_DELAY = 180;
/** …and this long for documents longer than LARGE_DOCUMENT characters. */
export const LARGE_RENDER_DELAY = 500;

/** What the reading interface does around a switch of edit mode. */
export interface ReadingHooks {
  /** Remembers where the reader is before the layout changes. */
  storePosition(): void;
  /** Edit mode and focus mode exclude each other. */
  leaveFocusMode(): void;
  /** The outline is never shown in edit mode. */
  applyOutline(): void;
}

let hooks: ReadingHooks = { storePosition() {}, leaveFocusMode() {}, applyOutline() {} };

export function connectReading(reading: Partial<ReadingHooks>): void {
  hooks = { ...hooks, ...reading };
}

let renderTimer: ReturnType<typeof setTimeout> | undefined;
let composing = false;

export function renderDelay(length: number): number {
  return length > LARGE_DOCUMENT ? LARGE_RENDER_DELAY : RENDER_DELAY;
}

function scheduleRender(delay: number): void {
  clearTimeout(renderTimer);
  renderTimer = setTimeout(() => {
    renderTimer = undefined;
    renderEdit();
  }, delay);
}

function cancelRender(): void {
  clearTimeout(renderTimer);
  renderTimer = undefined;
}

/** Renders the editor's text now if a render is still waiting; printing needs the article current. */
export function renderPending(): void {
  if (renderTimer === undefined) return;
  cancelRender();
  renderEdit();
}

/** Switches edit mode (only with a current document). */
export function toggleEditing(): void {
  if (!state.currentDocument) return;
  hooks.storePosition();
  hooks.leaveFocusMode();

  state.editing = !state.editing;
  const editing = state.editing;
  if (editing) fillEditor();
  document.documentElement.classList.toggle('is-editing', editing);
  byId('editor-pane').hidden = !editing;
  byId('editing-bar').hidden = !editing;
  const toggle = byId('edit-toggle');
  toggle.classList.toggle('is-active', editing);
  toggle.setAttribute('aria-pressed', String(editing));
  toggle.innerHTML = editing ? `${icon('book')}<span>完成编辑</span>` : `${icon('edit')}<span>编辑</span>`;

  hooks.applyOutline();
  applyPanes();
  refreshFind();
  if (editing) byId('editor').focus({ preventScroll: true });
}

/** Switches edit mode on or off unless it already is. */
export function setEditing(on: boolean): void {
  if (state.editing !== on) toggleEditing();
}

function onInput(editor: HTMLTextAreaElement): void {
  takeEditorText(editor.value);
  cancelRender();
  if (!composing) scheduleRender(renderDelay(state.editorText.length));
}

/**
 * Set by Escape in the editor: the next key, if it is Tab or Shift+Tab,
 * moves the focus out of the editor instead of indenting, so that the
 * keyboard alone can always leave it.
 */
let tabLeaves = false;

/** Tab inserts two spaces in place of the selection, as typing them would. */
function onKeyDown(editor: HTMLTextAreaElement, event: KeyboardEvent): void {
  const leaving = tabLeaves;
  tabLeaves = event.key === 'Escape';
  if (event.key !== 'Tab' || event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
  if (leaving || editor.readOnly || state.busy) return;
  event.preventDefault();
  // insertText keeps the change in the editor's undo history and raises the input event.
  if (!document.execCommand('insertText', false, '  ')) {
    editor.setRangeText('  ', editor.selectionStart, editor.selectionEnd, 'end');
    editor.dispatchEvent(new Event('input', { bubbles: true }));
  }
}

export function installEditor(): void {
  const editor = byId<HTMLTextAreaElement>('editor');
  editor.addEventListener('input', () => onInput(editor));
  editor.addEventListener('focus', () => {
    tabLeaves = false;
  });
  editor.addEventListener('compositionstart', () => {
    composing = true;
    cancelRender();
  });
  editor.addEventListener('compositionend', () => {
    composing = false;
    scheduleRender(RENDER_DELAY);
  });
  editor.addEventListener('keydown', (event) => onKeyDown(editor, event));
  byId('edit-toggle').addEventListener('click', toggleEditing);
}
