// Saving the editor text: in the shell through the back end, which writes the
// file in its own format and refuses a save based on an outdated revision;
// in browser mode as a download of a Markdown copy. The editor text is never
// touched by a save: what the user typed meanwhile stays, and a file that
// changed on disk during the save is held as a conflict beside it.

import * as binding from '../bridge/binding';
import { runExclusive, updateDirty } from '../document/session';
import { platform } from '../platform';
import { renderCurrent } from '../render/current';
import { state } from '../state';
import { byId } from '../ui/dom';
import { refreshStatus } from '../ui/status';
import { showToast } from '../ui/toast';

export const SAVED = '已保存。';
export const SAVED_STILL_DIRTY = '已保存，后续输入尚未保存。';
export const SAVED_DISK_CHANGED = '文件在保存时又被外部修改，你的草稿已保留。';
export const NEWER_WITH_CONFLICT = '文件已在外部再次更新，当前修改已保留。';
export const NEWER_LOADED = '已保存，并载入了文件的最新版本。';
export const DOWNLOADED = '已下载 Markdown 副本；浏览器无法直接覆盖原文件。';
/** The object URL of a download lives this long. */
export const DOWNLOAD_URL_MS = 1000;

/** The download's name: the last extension becomes ".md"; a name without one gets ".md". */
export function downloadName(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.slice(0, dot) : name) + '.md';
}

function download(): void {
  const doc = state.currentDocument!;
  const text = state.editorText;
  const url = URL.createObjectURL(new Blob([text], { type: 'text/markdown;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = downloadName(doc.name);
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_MS);
  state.currentDocument = { ...doc, markdown: text };
  updateDirty(false);
  showToast(DOWNLOADED);
}

async function saveThroughBackEnd(saveAs: boolean): Promise<void> {
  try {
    await state.dirtyReports;
    const text = state.editorText;
    state.savingText = text;
    const forced = saveAs || state.currentDocument!.path === '';
    const saved = await binding.save(text, state.baseRevision, forced);
    if (!saved) return;

    if (saved.revision < state.latestRevision) {
      // A newer version was accepted while saving; it stays current.
      updateDirty(state.editorText !== state.currentDocument!.markdown, true);
      showToast(state.diskConflict ? NEWER_WITH_CONFLICT : NEWER_LOADED);
      return;
    }

    state.currentDocument = saved;
    state.sourceKind = 'native';
    if (saved.markdown === text) {
      state.baseRevision = saved.revision;
      state.diskConflict = null;
    } else {
      state.diskConflict = saved;
    }
    byId('conflict-bar').hidden = state.diskConflict === null;
    state.latestRevision = Math.max(state.latestRevision, saved.revision);
    // A sample or new document saved to a file is a local document from now on.
    byId('document-subtitle').textContent = '本地 Markdown 文档';
    updateDirty(state.editorText !== saved.markdown, true);
    refreshStatus(state);
    renderCurrent();
    showToast(state.diskConflict ? SAVED_DISK_CHANGED : state.dirty ? SAVED_STILL_DIRTY : SAVED);
  } finally {
    state.savingText = null;
  }
}

/** Saves the editor text; `saveAs` asks for a new location. */
export function saveDocument(saveAs: boolean): void {
  if (!state.currentDocument || state.busy) return;
  if (!platform.native) {
    download();
    return;
  }
  void runExclusive(() => saveThroughBackEnd(saveAs));
}

export function installSave(): void {
  byId('save-file').addEventListener('click', () => saveDocument(false));
  byId('save-as').addEventListener('click', () => saveDocument(true));
  byId('conflict-save-as').addEventListener('click', () => saveDocument(true));
}
