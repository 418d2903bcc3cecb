// Recovery snapshots of the editor text. After every dirty update a snapshot
// is scheduled 500 ms ahead, so continuous typing sends one snapshot after
// the last change; snapshots are sent in order through one promise chain and
// their outcome is shown only while the document and text they belong to are
// still current. Shell only, and only for documents with a recovery key.

import * as binding from '../bridge/binding';
import { platform } from '../platform';
import { state } from '../state';
import { byId } from '../ui/dom';

export const RECOVERY_DELAY = 500;
export const PREPARING = '正在准备恢复副本…';
export const UPDATED = '恢复副本已更新';
export const FAILED = '恢复副本写入失败，请及时保存';

let timer: ReturnType<typeof setTimeout> | undefined;
/** Serialises the snapshots; never rejects. */
let recoverySyncs: Promise<void> = Promise.resolve();

function recoveryKey(): string {
  return state.currentDocument?.recoveryKey ?? '';
}

function showState(text: string): void {
  byId('recovery-state').textContent = text;
}

/** Schedules a snapshot of the current text (after every dirty update). */
export function scheduleRecovery(): void {
  if (!platform.native || recoveryKey() === '') return;
  clearTimeout(timer);
  showState(state.dirty ? PREPARING : '');
  timer = setTimeout(() => void flushRecovery(), RECOVERY_DELAY);
}

/** Sends a snapshot now; resolves when it and every earlier one are done. */
export function flushRecovery(): Promise<void> {
  clearTimeout(timer);
  timer = undefined;
  const key = recoveryKey();
  if (!platform.native || key === '') return recoverySyncs;
  const name = state.currentDocument!.name;
  const text = state.editorText;
  const dirty = state.dirty;
  recoverySyncs = recoverySyncs
    .then(() => binding.syncRecovery(key, name, text, dirty))
    .then(
      () => {
        if (recoveryKey() === key && state.editorText === text) showState(dirty ? UPDATED : '');
      },
      () => {
        if (recoveryKey() === key) showState(FAILED);
      },
    );
  return recoverySyncs;
}

/** Unsaved text is mirrored at once when the window loses the focus. */
export function installRecoverySync(): void {
  window.addEventListener('blur', () => {
    if (state.dirty) void flushRecovery();
  });
}
