// Saving the editor text: in the shell through the back end, which writes the
// file in its own format and refuses a save based on an outdated revision;
// in browser mode as a download of a Markdown copy. The editor text is never
// touched by a save: what the user typed meanwhile stays, and a file that
// changed on disk during the save is held as a conflict beside it.

import { acceptDownloaded, runExclusive, saveEditorText } from '../document/session';
import { platform } from '../platform';
import { state } from '../state';
import { byId } from '../ui/dom';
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
  acceptDownloaded(text);
  showToast(DOWNLOADED);
}

async function saveThroughBackEnd(saveAs: boolean): Promise<void> {
  const outcome = await saveEditorText(saveAs);
  if (outcome === 'superseded') showToast(state.diskConflict ? NEWER_WITH_CONFLICT : NEWER_LOADED);
  else if (outcome === 'saved') showToast(state.diskConflict ? SAVED_DISK_CHANGED : state.dirty ? SAVED_STILL_DIRTY : SAVED);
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
