// The page's own record of the open document and of what the user is doing
// with it. One object, created at start-up and read by every part of the view;
// only the document session (document/session.ts) changes it, except for edit
// mode, which the editor switches. The page's lint rules hold every other
// module to that.

/** The document record as the back end publishes it (eleven keys). */
export interface ReaderDocument {
  name: string;
  path: string;
  markdown: string;
  updatedAt: string;
  revision: number;
  assetBase: string;
  resourceRoot: string;
  watching: boolean;
  error: string;
  replaceDraft: boolean;
  recoveryKey: string;
}

/** Where the current document came from. */
export type SourceKind = 'native' | 'browser' | 'sample' | 'new';

export interface PageState {
  currentDocument: ReaderDocument | null;
  sourceKind: SourceKind;
  editorText: string;
  dirty: boolean;
  baseRevision: number;
  latestRevision: number;
  diskConflict: ReaderDocument | null;
  savingText: string | null;
  busy: boolean;
  /** Edit mode: the editor pane beside the preview (switched by the editor). */
  editing: boolean;
  /** Serialises the dirty reports sent to the back end; never rejects. */
  dirtyReports: Promise<void>;
}

export function createState(): PageState {
  return {
    currentDocument: null,
    sourceKind: 'sample',
    editorText: '',
    dirty: false,
    baseRevision: 0,
    latestRevision: -1,
    diskConflict: null,
    savingText: null,
    busy: false,
    editing: false,
    dirtyReports: Promise.resolve(),
  };
}

/** The page's single state object. */
export const state: PageState = createState();
