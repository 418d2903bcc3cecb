// The rules by which a delivered document replaces, or does not replace, what
// the user is reading and editing. Documents arrive twice (as a call result and
// as an event) and out of order; the highest revision wins, an equal revision
// is taken once, and unsaved edits are never overwritten by a change on disk
// unless the back end marks the document as replacing the draft.
//
// Everything here is pure over the page state so that the rules test without
// a page; document/session.ts performs the visible steps around them.

import type { PageState, ReaderDocument, SourceKind } from '../state';

export type AcceptancePlan =
  /** Dropped: an older or an already accepted revision. */
  | { action: 'ignore' }
  /** A save is in flight: the document becomes current, the editor is kept. */
  | { action: 'during-save' }
  /** Unsaved edits meet a newer disk text of the same file: held aside. */
  | { action: 'conflict' }
  /** The document replaces the current one, editor text included. */
  | { action: 'replace'; sameDocument: boolean };

export function planAcceptance(state: PageState, doc: ReaderDocument, kind: SourceKind): AcceptancePlan {
  const current = state.currentDocument;
  if (kind === 'native') {
    if (doc.revision < state.latestRevision) return { action: 'ignore' };
    const duplicate =
      current !== null &&
      state.sourceKind === 'native' &&
      doc.revision === current.revision &&
      doc.path === current.path &&
      state.diskConflict === null &&
      state.savingText === null;
    if (duplicate) return { action: 'ignore' };
  }
  const sameDocument = current !== null && doc.path === current.path && kind === state.sourceKind;
  if (kind === 'native' && state.savingText !== null) return { action: 'during-save' };
  if (state.dirty && kind === 'native' && sameDocument && !doc.replaceDraft && doc.markdown !== state.editorText) {
    return { action: 'conflict' };
  }
  return { action: 'replace', sameDocument };
}

/**
 * Applies a plan to the state. The dirty flag itself is left to the caller,
 * which reports it through updateDirty: the returned value is the dirty state
 * to report (with force) after a during-save acceptance, false after a
 * replacement, and null when nothing is to be reported.
 */
export function commitAcceptance(
  state: PageState,
  doc: ReaderDocument,
  kind: SourceKind,
  plan: AcceptancePlan,
): boolean | null {
  if (plan.action === 'ignore') return null;
  if (kind === 'native') state.latestRevision = doc.revision;
  switch (plan.action) {
    case 'during-save':
      state.currentDocument = doc;
      state.sourceKind = 'native';
      if (doc.markdown === state.savingText) {
        state.baseRevision = doc.revision;
        state.diskConflict = null;
      } else {
        state.diskConflict = doc;
      }
      return state.editorText !== doc.markdown;
    case 'conflict':
      state.diskConflict = doc;
      return null;
    case 'replace':
      state.currentDocument = doc;
      state.sourceKind = kind;
      state.editorText = doc.markdown;
      state.baseRevision = doc.revision;
      state.diskConflict = null;
      return false;
  }
}
