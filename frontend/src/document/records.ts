// The document records the view makes itself, in the shape the back end
// publishes: a file read by the browser, the built-in sample and a new,
// empty document.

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
