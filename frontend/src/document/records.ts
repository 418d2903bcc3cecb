// The document records the view makes itself, in the shape the back end
// publishes: a file read by the browser, the built-in sample, a new, empty
// document and a restored recovery draft.

import type { ReaderDocument } from '../state';

function record(fields: Pick<ReaderDocument, 'name' | 'path' | 'markdown' | 'updatedAt' | 'recoveryKey'>): ReaderDocument {
  return {
    ...fields,
    revision: 0,
    assetBase: '',
    resourceRoot: '',
    watching: false,
    error: '',
    replaceDraft: true,
  };
}

export function browserRecord(name: string, text: string, lastModified: number): ReaderDocument {
  return record({ name, path: name, markdown: text, updatedAt: new Date(lastModified).toISOString(), recoveryKey: '' });
}

export const SAMPLE_NAME = '给文字一点留白.md';
export const NEW_NAME = '未命名.md';

export function sampleRecord(markdown: string, recoveryKey: string): ReaderDocument {
  return record({ name: SAMPLE_NAME, path: '', markdown, updatedAt: '', recoveryKey });
}

export function newRecord(recoveryKey: string): ReaderDocument {
  return record({ name: NEW_NAME, path: '', markdown: '', updatedAt: '', recoveryKey });
}

/**
 * A restored draft: a new document under the draft's name and time, whose
 * key is the draft's, so that later snapshots update the same draft. Its text
 * goes into the editor as unsaved text, not into the record.
 */
export function restoredRecord(draft: { id: string; name: string; updatedAt: string }): ReaderDocument {
  return record({ name: draft.name, path: '', markdown: '', updatedAt: draft.updatedAt, recoveryKey: draft.id });
}
