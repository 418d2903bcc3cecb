// Drag and drop in browser mode: a drag that carries files shows the drop
// overlay, and the first Markdown file of a drop (else the first file) is
// opened. A dropped folder contributes the files directly inside it.

import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';
import { isMarkdownName } from '../paths';
import { openBrowserFile } from './browser-file';

export const ONE_OF_MANY = '已打开其中一份 Markdown；每次专注阅读一篇。';

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

function entryFile(entry: FileSystemFileEntry): Promise<File | null> {
  return new Promise((resolve) => entry.file(resolve, () => resolve(null)));
}

async function folderFiles(folder: FileSystemDirectoryEntry): Promise<File[]> {
  const reader = folder.createReader();
  const entries: FileSystemEntry[] = [];
  for (;;) {
    const batch = await new Promise<FileSystemEntry[]>((resolve) => reader.readEntries(resolve, () => resolve([])));
    if (batch.length === 0) break;
    entries.push(...batch);
  }
  entries.sort((a, b) => a.name.localeCompare(b.name));
  const files: File[] = [];
  for (const entry of entries) {
    if (!entry.isFile) continue;
    const file = await entryFile(entry as FileSystemFileEntry);
    if (file) files.push(file);
  }
  return files;
}

/**
 * The dropped files, with the contents of dropped folders in their place.
 * Everything the drop carries is taken before the first wait: the transfer
 * is emptied when the drop event ends.
 */
async function droppedFiles(transfer: DataTransfer): Promise<File[]> {
  const items = Array.from(transfer.items ?? []).filter((item) => item.kind === 'file');
  const dropped = items.map((item) => ({ entry: item.webkitGetAsEntry?.() ?? null, file: item.getAsFile() }));
  if (dropped.every(({ entry }) => entry === null || entry.isFile)) return Array.from(transfer.files);
  const files: File[] = [];
  for (const { entry, file } of dropped) {
    if (entry?.isDirectory) files.push(...(await folderFiles(entry as FileSystemDirectoryEntry)));
    else if (file) files.push(file);
  }
  return files;
}

export function chooseDroppedFile(files: readonly File[]): File | undefined {
  return files.find((file) => isMarkdownName(file.name)) ?? files[0];
}

export function installDropTarget(): void {
  const overlay = byId('drop-overlay');
  let depth = 0;

  window.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth += 1;
    overlay.hidden = false;
  });
  window.addEventListener('dragleave', (event) => {
    if (!carriesFiles(event)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) overlay.hidden = true;
  });
  window.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event) || !event.dataTransfer) return;
    event.preventDefault();
    depth = 0;
    overlay.hidden = true;
    const transfer = event.dataTransfer;
    const files = droppedFiles(transfer);
    void files.then(async (list) => {
      const chosen = chooseDroppedFile(list);
      if (!chosen) return;
      const opened = await openBrowserFile(chosen);
      if (opened && list.length > 1) showToast(ONE_OF_MANY);
    });
  });
}
