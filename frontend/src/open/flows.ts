// The document flows the user starts: open (the shell's dialog, or the file
// picker in browser mode), the built-in sample, a new document, reload, and
// taking the disk version after a conflict.

import * as binding from '../bridge/binding';
import { acceptDocument, runExclusive, updateDirty } from '../document/session';
import { setEditing } from '../editor/editor';
import { newRecord, sampleRecord } from '../document/records';
import { platform } from '../platform';
import { sampleMarkdown } from '../sample';
import { state } from '../state';
import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';

export const SAMPLE_FAILED = '无法打开示例，请重试。';
export const DISCARD_FOR_SAMPLE = '当前文档尚未保存，是否放弃修改？';
export const DISCARD_FOR_NEW = '当前文档尚未保存，是否放弃修改并新建？';
export const LOAD_DISK_QUESTION = '加载磁盘版本将放弃当前未保存的修改，是否继续？';

/**
 * Whether the browser's file picker is showing. A second open request
 * meanwhile is dropped, as the shell's dialog drops it through the busy
 * flag. The picker ends with a choice ("change"), a dismissal ("cancel"), or,
 * in browsers that report neither, the page getting the focus back.
 */
let pickerShowing = false;

export function installPickerTracking(input: HTMLInputElement): void {
  const ended = () => {
    pickerShowing = false;
  };
  input.addEventListener('change', ended);
  input.addEventListener('cancel', ended);
  window.addEventListener('focus', ended);
}

export function openDocument(): void {
  if (state.busy) return;
  if (!platform.native) {
    if (pickerShowing) return;
    pickerShowing = true;
    byId<HTMLInputElement>('file-input').click();
    return;
  }
  void runExclusive(async () => {
    await state.dirtyReports;
    const doc = await binding.open();
    if (doc) acceptDocument(doc, 'native', false);
  });
}

/**
 * Clears the back end's document before the view shows one of its own; in
 * the shell the back end asks about unsaved edits, in the browser the page
 * does. Resolves to the recovery key for the new editing context, or null
 * when the user kept the edits.
 */
async function leaveForOwnDocument(question: string): Promise<string | null> {
  if (!platform.native) {
    if (state.dirty && !window.confirm(question)) return null;
    return '';
  }
  await state.dirtyReports;
  if (!(await binding.reset())) return null;
  return binding.recoveryKey();
}

export async function openSample(): Promise<void> {
  try {
    const key = await leaveForOwnDocument(DISCARD_FOR_SAMPLE);
    if (key === null) return;
    acceptDocument(sampleRecord(sampleMarkdown(platform.modifier), key), 'sample', false);
  } catch {
    showToast(SAMPLE_FAILED);
  }
}

export function newDocument(): void {
  if (!platform.native) {
    void leaveForOwnDocument(DISCARD_FOR_NEW).then((key) => {
      if (key === null) return;
      acceptDocument(newRecord(key), 'new', false);
      setEditing(true);
    });
    return;
  }
  void runExclusive(async () => {
    const key = await leaveForOwnDocument(DISCARD_FOR_NEW);
    if (key === null) return;
    acceptDocument(newRecord(key), 'new', false);
    setEditing(true);
  });
}

export function reloadDocument(): void {
  if (state.sourceKind !== 'native' || !state.currentDocument) return;
  void runExclusive(async () => {
    await state.dirtyReports;
    const doc = await binding.reload();
    if (!doc) return;
    updateDirty(false);
    acceptDocument(doc, 'native', true);
    showToast('已重新读取文件。');
  });
}

export function loadDiskVersion(): void {
  const disk = state.diskConflict;
  if (!disk) return;
  if (!window.confirm(LOAD_DISK_QUESTION)) return;
  updateDirty(false);
  acceptDocument(disk, 'native', true);
}
