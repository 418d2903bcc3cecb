// The page's document operations offered to the rest of the view, and the
// only code that changes the document state: accepting a delivered, saved or
// re-rooted document under the revision and conflict rules, taking the
// editor's text, reporting the dirty state to the back end in order, and
// running one exclusive operation at a time.

import * as binding from '../bridge/binding';
import { closeFind } from '../editor/find';
import { closeRecentPanel } from '../panels/recent-visibility';
import { scheduleRecovery } from '../editor/recovery-sync';
import { platform } from '../platform';
import { applyOutline } from '../reading/outline';
import { leavePosition, restorePosition } from '../reading/positions';
import { renderCurrent, renderLead } from '../render/current';
import { state, type ReaderDocument, type SourceKind } from '../state';
import { byId } from '../ui/dom';
import { updateProgress } from '../ui/progress';
import { refreshStatus } from '../ui/status';
import { showToast } from '../ui/toast';
import { commitAcceptance, planAcceptance } from './accept-rules';

const SUBTITLES: Record<SourceKind, string> = {
  sample: '内置示例',
  new: '尚未保存到本机',
  native: '本地 Markdown 文档',
  browser: '本地 Markdown 文档',
};

const EXCLUSIVE_CONTROLS = ['empty-new', 'open', 'save-file', 'save-as', 'conflict-save-as', 'new-file'];
export const EXCLUSIVE_FAILED = '无法读取文件，请稍后重试。';

function showConflictBar(visible: boolean): void {
  byId('conflict-bar').hidden = !visible;
}

/** Sets the dirty flag and reports it; reports keep their order and never block each other. */
export function updateDirty(dirty: boolean, force = false): void {
  const changed = state.dirty !== dirty;
  state.dirty = dirty;
  if ((changed || force) && platform.native) {
    state.dirtyReports = state.dirtyReports
      .then(() => binding.setDirty(dirty))
      .then(
        () => undefined,
        () => undefined,
      );
  }
  refreshStatus(state);
  scheduleRecovery();
}

/**
 * The text the editor is to hold once it is shown. Outside edit mode the
 * editor is hidden and nothing reads it, so a long document is not copied
 * into it on every delivery; `fillEditor` puts the text in when edit mode
 * starts. `keep`: the caret and scroll position stay where they were.
 */
let waitingForEditor: { text: string; keep: boolean } | null = null;

function putIntoEditor(text: string, keep: boolean): void {
  waitingForEditor = { text, keep: keep && (waitingForEditor?.keep ?? true) };
  if (state.editing) fillEditor();
}

/** Gives the editor the text it is to hold, before it is shown. */
export function fillEditor(): void {
  if (waitingForEditor === null) return;
  const { text, keep } = waitingForEditor;
  waitingForEditor = null;
  const editor = byId<HTMLTextAreaElement>('editor');
  if (keep) {
    const { selectionStart, selectionEnd, selectionDirection, scrollTop } = editor;
    editor.value = text;
    editor.setSelectionRange(selectionStart, selectionEnd, selectionDirection ?? 'none');
    editor.scrollTop = scrollTop;
  } else {
    editor.value = text;
    editor.setSelectionRange(0, 0);
    editor.scrollTop = 0;
  }
}

/** Before another document replaces the current one: its position is stored, its find and recent panels close. */
function leaveCurrentDocument(): void {
  leavePosition();
  closeFind(false);
  closeRecentPanel();
}

/** Makes a document current or records it as a newer version on disk. */
export function acceptDocument(doc: ReaderDocument, kind: SourceKind, keepPosition: boolean): void {
  const plan = planAcceptance(state, doc, kind);
  switch (plan.action) {
    case 'ignore':
      return;
    case 'during-save': {
      const dirty = commitAcceptance(state, doc, kind, plan)!;
      showConflictBar(state.diskConflict !== null);
      updateDirty(dirty, true);
      renderCurrent();
      return;
    }
    case 'conflict':
      commitAcceptance(state, doc, kind, plan);
      showConflictBar(true);
      refreshStatus(state);
      return;
    case 'replace': {
      const reader = byId('reader');
      if (!plan.sameDocument) leaveCurrentDocument();
      const keep = plan.sameDocument && keepPosition;
      const scrollTop = keep ? reader.scrollTop : 0;
      commitAcceptance(state, doc, kind, plan);
      showConflictBar(false);
      putIntoEditor(doc.markdown, keep);
      updateDirty(false);
      renderCurrent();

      byId('document-subtitle').textContent = SUBTITLES[kind];
      byId('empty-state').hidden = true;
      byId('document-shell').hidden = false;
      byId('reading-divider').hidden = false;
      byId('reading-progress').hidden = false;
      byId<HTMLButtonElement>('edit-toggle').disabled = false;
      byId<HTMLButtonElement>('find-toggle').disabled = false;

      refreshStatus(state);
      applyOutline();
      reader.scrollTop = scrollTop;
      if (!plan.sameDocument) restorePosition();
      updateProgress();
      if (doc.error) showToast(doc.error);
      return;
    }
  }
}

/**
 * Shows the first screen of a long document whose leading piece reached the
 * page ahead of the rest of its text (`doc` holds the piece): only when the
 * document will replace another one, or the start screen, once it is whole.
 * Nothing else changes before it is accepted; the current one's position is
 * stored and its find and recent panels close now, as they would then.
 */
export function previewLeadingPiece(doc: ReaderDocument): void {
  const plan = planAcceptance(state, doc, 'native');
  if (plan.action !== 'replace' || plan.sameDocument) return;
  leaveCurrentDocument();
  byId('empty-state').hidden = true;
  byId('document-shell').hidden = false;
  byId('reader').scrollTop = 0;
  renderLead(doc.markdown, doc.assetBase);
}

/** Takes the editor's text after an edit; it is dirty when it differs from the document's. */
export function takeEditorText(text: string): void {
  state.editorText = text;
  updateDirty(text !== state.currentDocument?.markdown);
}

/**
 * Makes a restored draft the current document: its record as a new document,
 * its text as the unsaved text of the editor.
 */
export function acceptRestoredDraft(record: ReaderDocument, text: string): void {
  acceptDocument(record, 'new', false);
  state.editorText = text;
  putIntoEditor(text, false);
  updateDirty(true, true);
  renderCurrent();
}

/** How a save through the back end ended. */
export type SaveOutcome =
  /** The user cancelled the location dialog; nothing changed. */
  | 'cancelled'
  /** A newer revision was accepted while saving; it stays current. */
  | 'superseded'
  /** The saved document is current. */
  | 'saved';

/**
 * Saves the editor text through the back end, based on the revision the
 * edits started from; `saveAs` (or a document without a file) asks for a
 * location. The saved document is accepted as any document delivered during
 * a save is: the editor text stays, and a saved text that differs from it
 * (the disk changed during the save) is held as a conflict.
 */
export async function saveEditorText(saveAs: boolean): Promise<SaveOutcome> {
  try {
    await state.dirtyReports;
    const text = state.editorText;
    state.savingText = text;
    const forced = saveAs || state.currentDocument!.path === '';
    const saved = await binding.save(text, state.baseRevision, forced);
    if (!saved) return 'cancelled';
    if (planAcceptance(state, saved, 'native').action === 'ignore') {
      updateDirty(state.editorText !== state.currentDocument!.markdown, true);
      return 'superseded';
    }
    acceptDocument(saved, 'native', true);
    // A sample or new document saved to a file is a local document from now on.
    byId('document-subtitle').textContent = SUBTITLES.native;
    refreshStatus(state);
    return 'saved';
  } finally {
    state.savingText = null;
  }
}

/** Browser mode: the editor text was handed out as a download and counts as saved. */
export function acceptDownloaded(text: string): void {
  state.currentDocument = { ...state.currentDocument!, markdown: text };
  updateDirty(false);
}

/**
 * Takes a changed resource root of the current document (its asset base and
 * root only) and renders again so that images resolve against the new base.
 * False when the document is no longer the one the change was made for.
 */
export function acceptResourceRoot(doc: ReaderDocument): boolean {
  const current = state.currentDocument;
  if (!current || doc.path !== current.path) return false;
  state.currentDocument = { ...current, assetBase: doc.assetBase, resourceRoot: doc.resourceRoot };
  // A back end that installs the changed root as a newer revision of the
  // same disk text moves the editor's base along, so that a later save is
  // not taken for one based on an outdated file; the key of the editing
  // context follows the back end's.
  if (doc.revision > current.revision) {
    if (state.baseRevision === current.revision) state.baseRevision = doc.revision;
    state.latestRevision = Math.max(state.latestRevision, doc.revision);
    state.currentDocument = { ...state.currentDocument, revision: doc.revision, recoveryKey: doc.recoveryKey };
  }
  renderCurrent();
  refreshStatus(state);
  return true;
}

function setExclusive(on: boolean): void {
  state.busy = on;
  const app = byId('app');
  if (on) app.setAttribute('aria-busy', 'true');
  else app.removeAttribute('aria-busy');
  for (const id of EXCLUSIVE_CONTROLS) byId<HTMLButtonElement>(id).disabled = on;
  byId<HTMLTextAreaElement>('editor').readOnly = on;
}

/**
 * Runs a task as the one exclusive operation; a second request while one runs
 * is dropped. A failure is shown as a toast.
 */
export async function runExclusive(task: () => Promise<void>): Promise<void> {
  if (state.busy) return;
  setExclusive(true);
  try {
    await task();
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : EXCLUSIVE_FAILED;
    showToast(message);
  } finally {
    setExclusive(false);
  }
}
