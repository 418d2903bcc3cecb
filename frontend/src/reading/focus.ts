// Focus mode: the document alone, without the toolbar's actions, the outline
// and the status bar. It lives only in the running page and ends with the
// exit button or Escape.

import { setEditing } from '../editor/editor';
import { state } from '../state';
import { byId } from '../ui/dom';
import { applyOutline, isEditing, isFocusMode } from './outline';
import { closePanels } from './panels';

export function setFocusMode(on: boolean): void {
  // Reading alone and editing exclude each other: edit mode ends first.
  if (on && isEditing()) setEditing(false);
  document.documentElement.classList.toggle('focus-mode', on);
  byId('focus-exit').hidden = !on;
  byId('focus-toggle').setAttribute('aria-pressed', String(on));
  closePanels(false);
  applyOutline();
}

/** The command "focus": only with a document. */
export function toggleFocusMode(): void {
  if (state.currentDocument) setFocusMode(!isFocusMode());
}

export function installFocusMode(): void {
  byId('focus-toggle').addEventListener('click', () => setFocusMode(!isFocusMode()));
  byId('focus-exit').addEventListener('click', () => setFocusMode(false));
}
