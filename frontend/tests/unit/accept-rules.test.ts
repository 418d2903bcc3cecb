import { describe, expect, it } from 'vitest';
import { commitAcceptance, planAcceptance } from '../../src/document/accept-rules';
import { createState, type PageState, type ReaderDocument, type SourceKind } from '../../src/state';

function doc(fields: Partial<ReaderDocument> = {}): ReaderDocument {
  return {
    name: 'a.md',
    path: '/notes/a.md',
    markdown: 'disk text',
    updatedAt: '',
    revision: 1,
    assetBase: '',
    resourceRoot: '',
    watching: true,
    error: '',
    replaceDraft: false,
    recoveryKey: '',
    ...fields,
  };
}

/** Runs a delivery through the rules as the page does, dirty flag included. */
function deliver(state: PageState, document: ReaderDocument, kind: SourceKind = 'native'): string {
  const plan = planAcceptance(state, document, kind);
  const dirty = commitAcceptance(state, document, kind, plan);
  if (dirty !== null) state.dirty = dirty;
  return plan.action;
}

function readingState(current: ReaderDocument): PageState {
  const state = createState();
  deliver(state, current);
  return state;
}

describe('accepting documents', () => {
  it('takes the first native document and sets the revisions', () => {
    const state = createState();
    expect(deliver(state, doc({ revision: 3 }))).toBe('replace');
    expect(state.currentDocument?.revision).toBe(3);
    expect(state.latestRevision).toBe(3);
    expect(state.baseRevision).toBe(3);
    expect(state.editorText).toBe('disk text');
    expect(state.sourceKind).toBe('native');
  });

  it('renders a revision delivered twice only once', () => {
    const state = readingState(doc({ revision: 4 }));
    expect(deliver(state, doc({ revision: 4 }))).toBe('ignore');
  });

  it('ignores a lower revision even when it arrives last', () => {
    const state = readingState(doc({ revision: 5, markdown: 'new' }));
    expect(deliver(state, doc({ revision: 4, markdown: 'old' }))).toBe('ignore');
    expect(state.editorText).toBe('new');
    expect(state.latestRevision).toBe(5);
  });

  it('takes the same revision again for another path', () => {
    const state = readingState(doc({ revision: 2 }));
    expect(deliver(state, doc({ revision: 2, path: '/notes/b.md' }))).toBe('replace');
  });

  it('keeps unsaved edits beside a newer disk text of the same file', () => {
    const state = readingState(doc({ revision: 1 }));
    state.editorText = 'my edits';
    state.dirty = true;
    const disk = doc({ revision: 2, markdown: 'changed outside' });
    expect(deliver(state, disk)).toBe('conflict');
    expect(state.diskConflict).toBe(disk);
    expect(state.editorText).toBe('my edits');
    expect(state.currentDocument?.revision).toBe(1);
    expect(state.latestRevision).toBe(2);
    expect(state.baseRevision).toBe(1);
  });

  it('accepts a disk text equal to the edits and clears the dirty mark', () => {
    const state = readingState(doc({ revision: 1 }));
    state.editorText = 'same text';
    state.dirty = true;
    expect(deliver(state, doc({ revision: 2, markdown: 'same text' }))).toBe('replace');
    expect(state.dirty).toBe(false);
    expect(state.diskConflict).toBeNull();
  });

  it('lets an explicit reload replace unsaved edits', () => {
    const state = readingState(doc({ revision: 1 }));
    state.editorText = 'my edits';
    state.dirty = true;
    expect(deliver(state, doc({ revision: 2, markdown: 'reloaded', replaceDraft: true }))).toBe('replace');
    expect(state.editorText).toBe('reloaded');
    expect(state.dirty).toBe(false);
  });

  it('replaces unsaved edits of the sample with a native document', () => {
    const state = createState();
    deliver(state, doc({ path: '', name: 'sample.md', revision: 0 }), 'sample');
    state.editorText = 'typed into the sample';
    state.dirty = true;
    expect(deliver(state, doc({ revision: 7 }))).toBe('replace');
    expect(state.sourceKind).toBe('native');
  });

  it('clears a pending conflict when the disk version is loaded', () => {
    const state = readingState(doc({ revision: 1 }));
    state.editorText = 'my edits';
    state.dirty = true;
    const disk = doc({ revision: 2, markdown: 'changed outside' });
    deliver(state, disk);
    state.dirty = false; // the user agreed to give up the edits
    expect(deliver(state, disk)).toBe('replace');
    expect(state.diskConflict).toBeNull();
    expect(state.editorText).toBe('changed outside');
    expect(state.baseRevision).toBe(2);
  });

  it('takes a repeated revision while a conflict is pending', () => {
    const state = readingState(doc({ revision: 1 }));
    state.editorText = 'edits';
    state.dirty = true;
    deliver(state, doc({ revision: 2, markdown: 'outside' }));
    expect(deliver(state, doc({ revision: 1 }))).toBe('ignore');
    expect(deliver(state, doc({ revision: 3, markdown: 'outside again' }))).toBe('conflict');
    expect(state.diskConflict?.revision).toBe(3);
  });

  describe('while a save is in flight', () => {
    it('moves the base revision forward when the saved text comes back', () => {
      const state = readingState(doc({ revision: 1 }));
      state.editorText = 'saved text';
      state.dirty = true;
      state.savingText = 'saved text';
      expect(deliver(state, doc({ revision: 2, markdown: 'saved text' }))).toBe('during-save');
      expect(state.baseRevision).toBe(2);
      expect(state.diskConflict).toBeNull();
      expect(state.dirty).toBe(false);
      expect(state.editorText).toBe('saved text');
    });

    it('keeps typing made during the save as unsaved', () => {
      const state = readingState(doc({ revision: 1 }));
      state.savingText = 'saved text';
      state.editorText = 'saved text and more';
      state.dirty = true;
      deliver(state, doc({ revision: 2, markdown: 'saved text' }));
      expect(state.dirty).toBe(true);
      expect(state.editorText).toBe('saved text and more');
      expect(state.baseRevision).toBe(2);
    });

    it('holds a different disk text as a conflict without touching the editor', () => {
      const state = readingState(doc({ revision: 1 }));
      state.savingText = 'saved text';
      state.editorText = 'saved text';
      state.dirty = true;
      const other = doc({ revision: 2, markdown: 'written by someone else' });
      expect(deliver(state, other)).toBe('during-save');
      expect(state.diskConflict).toBe(other);
      expect(state.baseRevision).toBe(1);
      expect(state.currentDocument).toBe(other);
      expect(state.editorText).toBe('saved text');
    });

    it('does not drop an equal revision', () => {
      const state = readingState(doc({ revision: 3, markdown: 'text' }));
      state.savingText = 'text';
      expect(deliver(state, doc({ revision: 3, markdown: 'text' }))).toBe('during-save');
    });
  });

  it('never applies revision rules to documents the view made itself', () => {
    const state = readingState(doc({ revision: 9 }));
    expect(deliver(state, doc({ revision: 0, path: 'notes.md', name: 'notes.md' }), 'browser')).toBe('replace');
    expect(state.latestRevision).toBe(9);
    expect(state.sourceKind).toBe('browser');
  });
});
