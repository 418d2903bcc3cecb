// The document panels' decisions that depend on values alone: which file
// menu buttons are enabled, where the keyboard moves in the menu, which
// drafts are listed, and the texts the panels show. Kept apart from the
// page so that they can be checked case by case.

import type { RecoveryDraft } from '../bridge/binding';
import type { SourceKind } from '../state';

/** The file menu's buttons, in order. */
export const MENU_BUTTONS = [
  'new-file',
  'recent-toggle',
  'recovery-toggle',
  'reload',
  'export-pdf',
  'print-document',
  'resource-root',
  'reset-resource-root',
  'reveal-file',
] as const;
export type MenuButton = (typeof MENU_BUTTONS)[number];

export interface MenuContext {
  native: boolean;
  busy: boolean;
  hasDocument: boolean;
  kind: SourceKind;
}

/** Whether a file menu button can be used in the given situation. */
export function menuButtonEnabled(id: MenuButton, context: MenuContext): boolean {
  const nativeDocument = context.hasDocument && context.kind === 'native';
  switch (id) {
    case 'new-file':
      return !context.busy;
    case 'recent-toggle':
      return true;
    case 'recovery-toggle':
    case 'reveal-file':
      return context.native;
    case 'reload':
      return nativeDocument;
    case 'export-pdf':
    case 'print-document':
      return context.hasDocument;
    case 'resource-root':
    case 'reset-resource-root':
      return context.native && nativeDocument;
  }
}

/**
 * The index a key in the file menu moves the focus to, from `index` among
 * the buttons whose enabled flags are given; null for keys the menu leaves
 * alone or when nothing is enabled. Up and Down wrap around; a focus outside
 * the enabled buttons (index -1) moves to the first or last.
 */
export function menuFocusIndex(key: string, index: number, enabled: readonly boolean[]): number | null {
  const usable = enabled.flatMap((on, at) => (on ? [at] : []));
  if (usable.length === 0) return null;
  const position = usable.indexOf(index);
  switch (key) {
    case 'ArrowDown':
      return position === -1 ? usable[0] : usable[(position + 1) % usable.length];
    case 'ArrowUp':
      return position === -1 ? usable[usable.length - 1] : usable[(position - 1 + usable.length) % usable.length];
    case 'Home':
      return usable[0];
    case 'End':
      return usable[usable.length - 1];
    default:
      return null;
  }
}

/** The drafts to offer: all but the draft of the text being edited now. */
export function offeredDrafts(drafts: readonly RecoveryDraft[], currentKey: string | undefined): RecoveryDraft[] {
  return drafts.filter((draft) => !currentKey || draft.id !== currentKey);
}

export function bannerText(count: number): string {
  return `发现 ${count} 份未保存的恢复副本`;
}

export const MISSING_FILE = '文件不可访问 · ';

/** The second line of a recent entry. */
export function recentPathLine(path: string, missing: boolean): string {
  return missing ? MISSING_FILE + path : path;
}

/**
 * The second line of a draft: its error, or else when it was written and
 * where it came from. `formatTime` turns the stored time into the local
 * date-and-time form.
 */
export function draftDetail(draft: RecoveryDraft, formatTime: (time: string) => string): string {
  if (draft.error) return draft.error;
  // Without a time the line starts with the place rather than a bare separator.
  const when = draft.updatedAt ? formatTime(draft.updatedAt) : '';
  return [when, draft.originalPath || '未命名文档'].filter(Boolean).join(' · ');
}

/** The local date and time of an RFC 3339 time; the text itself when it does not parse. */
export function localTime(time: string, locale = 'zh-CN'): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? time : date.toLocaleString(locale);
}

export function deleteDraftQuestion(name: string): string {
  return `删除“${name}”的恢复副本？此操作不删除原文件。`;
}

export function removeRecentLabel(name: string): string {
  return `移除记录 ${name}`;
}

export function missingImageText(alt: string): string {
  return `图片未加载：${alt || '图片'}`;
}

export function exportedText(path: string): string {
  return path ? `PDF 已导出：${path}` : '已取消导出。';
}

export function backgroundChangedText(on: boolean): string {
  return on ? '关闭窗口后将留在菜单栏 / 系统托盘。' : '关闭窗口时将退出应用。';
}

export function resourceRootText(reset: boolean): string {
  return reset ? '已恢复到当前文档目录。' : '已设置文档根目录，仅在本次运行中有效。';
}
