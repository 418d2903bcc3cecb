// Recovery drafts of unsaved text left by earlier runs: the banner that
// counts them, the panel that lists them, restoring one as a new unsaved
// document and deleting one. The draft of the text being edited now is
// never offered. Shell only: browser mode keeps no drafts.

import * as binding from '../bridge/binding';
import type { RecoveryDraft } from '../bridge/binding';
import { restoredRecord } from '../document/records';
import { acceptRestoredDraft, runExclusive } from '../document/session';
import { setEditing } from '../editor/editor';
import { flushRecovery } from '../editor/recovery-sync';
import { platform } from '../platform';
import { closePanels, setPanelOpener } from '../reading/panels';
import { state } from '../state';
import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';
import { closeRecentPanel } from './recent-visibility';
import { bannerText, deleteDraftQuestion, draftDetail, localTime, offeredDrafts } from './rules';

export const DRAFTS_LOADING = '正在读取…';
export const DRAFTS_EMPTY = '没有待恢复草稿。当前编辑内容会自动保留独立恢复副本。';
export const DRAFTS_FAILED = '恢复副本暂不可用，请稍后重试。';
export const BANNER_FAILED = '无法读取恢复副本，请在文件菜单中重试。';
export const RESTORED = '已恢复为未保存文档，请选择保存位置。';

async function listDrafts(): Promise<RecoveryDraft[]> {
  return offeredDrafts((await binding.recoveryDrafts()) ?? [], state.currentDocument?.recoveryKey);
}

/** Counts the drafts left by earlier editing in the banner; hides it when there are none. */
export async function checkRecoveryBanner(): Promise<void> {
  if (!platform.native) return;
  const banner = byId('recovery-banner');
  let drafts: RecoveryDraft[];
  try {
    drafts = await listDrafts();
  } catch {
    showToast(BANNER_FAILED);
    return;
  }
  byId('recovery-count').textContent = bannerText(drafts.length);
  banner.hidden = drafts.length === 0;
}

const list = () => byId('recovery-items');

function showText(text: string): void {
  const paragraph = document.createElement('p');
  paragraph.className = 'panel-empty';
  paragraph.textContent = text;
  list().replaceChildren(paragraph);
}

function row(draft: RecoveryDraft): HTMLElement {
  const item = document.createElement('div');
  item.className = 'recovery-row';
  const text = document.createElement('div');
  text.className = 'recovery-text';
  const name = document.createElement('strong');
  name.textContent = draft.name;
  const detail = document.createElement('span');
  detail.textContent = draftDetail(draft, (time) => localTime(time));
  if (draft.error) detail.className = 'recovery-error';
  text.append(name, detail);
  const actions = document.createElement('div');
  actions.className = 'recovery-actions';
  const restore = document.createElement('button');
  restore.type = 'button';
  restore.className = 'primary-button';
  restore.textContent = '恢复';
  restore.disabled = draft.error !== '';
  restore.addEventListener('click', () => restoreDraft(draft.id));
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'text-button';
  remove.textContent = '删除副本';
  remove.addEventListener('click', () => void deleteDraft(draft));
  actions.append(restore, remove);
  item.append(text, actions);
  return item;
}

async function fillList(): Promise<void> {
  showText(DRAFTS_LOADING);
  let drafts: RecoveryDraft[];
  try {
    drafts = await listDrafts();
  } catch {
    showText(DRAFTS_FAILED);
    return;
  }
  if (drafts.length === 0) showText(DRAFTS_EMPTY);
  else list().replaceChildren(...drafts.map(row));
}

/** Shows the panel in place of every other and lists the drafts. */
export function openRecoveryPanel(): Promise<void> {
  if (!platform.native) return Promise.resolve();
  // Focus comes back to the control that asked for the panel; entries of
  // the file menu and the settings page are hidden by then, so the buttons
  // of those panels stand in for them.
  const from = document.activeElement;
  let returnTo = byId('file-menu-toggle');
  if (byId('settings-panel').contains(from)) returnTo = byId('settings-toggle');
  else if (from instanceof HTMLElement && from !== document.body && !byId('file-menu').contains(from)) returnTo = from;
  setPanelOpener(returnTo);
  closePanels(false);
  closeRecentPanel();
  const panel = byId('recovery-panel');
  panel.hidden = false;
  byId('recovery-close').focus();
  return fillList();
}

function restoreDraft(id: string): void {
  void runExclusive(async () => {
    await state.dirtyReports;
    const draft = await binding.restoreRecovery(id);
    if (!draft) return;
    // The draft's text is the user's unsaved text: it goes into the editor
    // as an edit of an empty new document.
    acceptRestoredDraft(restoredRecord(draft), draft.markdown);
    setEditing(true);
    closePanels(false);
    await flushRecovery();
    await checkRecoveryBanner();
    showToast(RESTORED);
  });
}

async function deleteDraft(draft: RecoveryDraft): Promise<void> {
  if (!window.confirm(deleteDraftQuestion(draft.name))) return;
  try {
    await binding.deleteRecovery(draft.id);
  } catch {
    showToast('无法删除恢复副本。');
  }
  await fillList();
  await checkRecoveryBanner();
}

export function installRecovery(): void {
  byId('recovery-close').addEventListener('click', () => closePanels(true));
  byId('recovery-open').addEventListener('click', () => void openRecoveryPanel());
  byId('recovery-dismiss').addEventListener('click', () => {
    byId('recovery-banner').hidden = true;
  });
  byId('settings-recovery').addEventListener('click', () => void openRecoveryPanel());
}
