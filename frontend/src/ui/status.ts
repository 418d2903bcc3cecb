// The status line, the title and the state of the buttons that depend on the
// document. The texts are worked out from the page state alone; refreshStatus
// writes them into the page. The reading time under the title and the
// character count in the status line follow every render.

import type { PageState } from '../state';
import { platform } from '../platform';
import { menuButtonEnabled, type MenuButton } from '../panels/rules';
import { formatCount, readingTimeText } from '../render/count';
import { onRendered } from '../render/rendered';
import { byId } from './dom';

/** The file menu's buttons whose use depends on the document. */
const DOCUMENT_BUTTONS: readonly MenuButton[] = ['reload', 'export-pdf', 'print-document', 'resource-root', 'reset-resource-root'];

export interface StatusView {
  title: string;
  titleTooltip: string;
  windowTitle: string;
  text: string;
  tooltip: string;
  warning: boolean;
  muted: boolean;
  editorDirty: string;
  reloadEnabled: boolean;
  reloadTitle: string;
  resourceRootEnabled: boolean;
  resourceRootTitle: string;
  saveTitle: string;
}

export function describeStatus(state: PageState, native: boolean, modifier: string): StatusView | null {
  const doc = state.currentDocument;
  if (!doc) return null;
  const kind = state.sourceKind;
  const title = (state.dirty ? '● ' : '') + doc.name;
  let text: string;
  if (state.diskConflict) text = '外部文件已更新 · 修改已保留';
  else if (state.dirty) text = '未保存';
  else if (doc.error) text = doc.error;
  else if (kind === 'sample') text = '内置示例';
  else if (kind === 'new') text = '新文档 · 尚未保存';
  else if (kind === 'browser') text = '浏览器文件快照 · 保存会下载副本';
  else if (doc.watching) text = '已同步 · 正在监听文件';
  else text = '本地文件 · 手动刷新';

  let reloadTitle = `重新读取（${modifier} R）`;
  if (kind === 'browser') reloadTitle = '浏览器模式请重新打开文件';
  else if (kind === 'sample') reloadTitle = '内置示例无需刷新';

  let editorDirty = '已保存';
  if (state.dirty) editorDirty = '未保存';
  else if (kind === 'sample') editorDirty = '示例副本';
  else if (kind === 'new') editorDirty = '新文档';

  return {
    title,
    titleTooltip: doc.path || doc.name,
    windowTitle: `${title} — 澄页`,
    text,
    tooltip: doc.error || doc.path || text,
    warning: Boolean(doc.error) || state.dirty || state.diskConflict !== null,
    muted: kind !== 'native' && !state.dirty,
    editorDirty,
    reloadEnabled: menuButtonEnabled('reload', { native, busy: state.busy, hasDocument: true, kind }),
    reloadTitle,
    resourceRootEnabled: menuButtonEnabled('resource-root', { native, busy: state.busy, hasDocument: true, kind }),
    resourceRootTitle: doc.resourceRoot ? `当前范围：${doc.resourceRoot}（仅本次运行）` : '选择包含当前文档与图片的目录',
    saveTitle: native ? `保存（${modifier} S）` : `下载 Markdown 副本（${modifier} S）`,
  };
}

/** Redraws title, status line and the document-dependent buttons. */
export function refreshStatus(state: PageState): void {
  const view = describeStatus(state, platform.native, platform.modifier);
  if (!view) return;
  const title = byId('document-title');
  title.textContent = view.title;
  title.title = view.titleTooltip;
  document.title = view.windowTitle;

  const text = byId('status-text');
  text.textContent = view.text;
  text.title = view.tooltip;
  const dot = byId('status-dot');
  dot.classList.toggle('warning', view.warning);
  dot.classList.toggle('muted', view.muted);

  const context = { native: platform.native, busy: state.busy, hasDocument: true, kind: state.sourceKind };
  for (const id of DOCUMENT_BUTTONS) byId<HTMLButtonElement>(id).disabled = !menuButtonEnabled(id, context);
  byId('reload').title = view.reloadTitle;
  byId('resource-root').title = view.resourceRootTitle;
  byId('save-file').title = view.saveTitle;
  byId('editor-dirty').textContent = view.editorDirty;
}

/** Shows the reading time and the character count of every render. */
export function installStatus(): void {
  onRendered(({ characters }) => {
    byId('document-meta').textContent = readingTimeText(characters);
    byId('word-count').textContent = formatCount(characters);
  });
}
