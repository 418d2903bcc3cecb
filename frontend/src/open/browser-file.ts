// Reading a Markdown file that the user picked or dropped in browser mode.
// The checks run in order: the name's extension, the size, the text itself;
// unsaved edits are only given up after the user agrees.

import { acceptDocument } from '../document/session';
import { browserRecord } from '../document/records';
import { isMarkdownName } from '../paths';
import { state } from '../state';
import { showToast } from '../ui/toast';

export const FILE_SIZE_LIMIT = 8_388_608;
export const NOT_MARKDOWN = '请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）。';
export const TOO_LARGE = '文件超过 8 MB，请打开更小的 Markdown 文件。';
export const NOT_TEXT = '这个文件似乎不是文本格式的 Markdown。';
export const READ_FAILED = '文件读取失败，请重新选择文件。';
export const DISCARD_AND_OPEN = '当前文档尚未保存，是否放弃修改并打开新文件？';

/** The first problem with a file before it is read, or null. */
export function checkFile(name: string, size: number): string | null {
  if (!isMarkdownName(name)) return NOT_MARKDOWN;
  if (size > FILE_SIZE_LIMIT) return TOO_LARGE;
  return null;
}

/** Reads and opens a file; true when it became the current document. */
export async function openBrowserFile(file: File): Promise<boolean> {
  const problem = checkFile(file.name, file.size);
  if (problem) {
    showToast(problem);
    return false;
  }
  let text: string;
  try {
    text = await file.text();
  } catch {
    showToast(READ_FAILED);
    return false;
  }
  if (text.includes('\0')) {
    showToast(NOT_TEXT);
    return false;
  }
  if (state.dirty && !window.confirm(DISCARD_AND_OPEN)) return false;
  acceptDocument(browserRecord(file.name, text, file.lastModified), 'browser', false);
  return true;
}
