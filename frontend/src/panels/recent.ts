// The recent panel: the back end's list of recently opened files, read
// afresh at every opening, with choosing, removing and clearing entries. In
// browser mode it explains that the list belongs to the desktop program.

import * as binding from '../bridge/binding';
import type { RecentDocument } from '../bridge/binding';
import { acceptDocument, runExclusive } from '../document/session';
import { platform } from '../platform';
import { closePanels, placePanel } from '../reading/panels';
import { state } from '../state';
import { byId } from '../ui/dom';
import { icon } from '../ui/icons';
import { showToast } from '../ui/toast';
import { closeRecentPanel, recentAnchor, recentPanelOpen, showRecentPanel } from './recent-visibility';
import { recentPathLine, removeRecentLabel } from './rules';

export const RECENT_LOADING = '正在读取最近文档…';
export const RECENT_BROWSER = '最近文档在桌面版中可用。浏览器不能重新读取本机文件。';
export const RECENT_EMPTY = '还没有打开过文档。';
export const RECENT_FAILED = '最近文档暂不可用，请使用打开文件。';
export const CLEAR_QUESTION = '清空最近文档记录？原文件和阅读进度会保留。';

const list = () => byId('recent-items');
const clearButton = () => byId<HTMLButtonElement>('clear-recent');

function showText(text: string): void {
  const paragraph = document.createElement('p');
  paragraph.className = 'panel-empty';
  paragraph.textContent = text;
  list().replaceChildren(paragraph);
}

function row(entry: RecentDocument): HTMLElement {
  const item = document.createElement('div');
  item.className = 'recent-row';
  const open = document.createElement('button');
  open.type = 'button';
  open.className = 'recent-file';
  open.title = entry.path;
  open.disabled = entry.missing;
  const name = document.createElement('strong');
  name.textContent = entry.name;
  const path = document.createElement('span');
  path.textContent = recentPathLine(entry.path, entry.missing);
  open.append(name, path);
  open.addEventListener('click', () => chooseRecent(entry.path));
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'icon-button recent-remove';
  remove.setAttribute('aria-label', removeRecentLabel(entry.name));
  remove.title = removeRecentLabel(entry.name);
  remove.innerHTML = icon('close');
  remove.addEventListener('click', () => void removeRecent(entry.path));
  item.append(open, remove);
  return item;
}

/** Reads the list into the panel. */
async function fillList(): Promise<void> {
  const items = list();
  items.setAttribute('aria-busy', 'true');
  showText(RECENT_LOADING);
  clearButton().disabled = !platform.native;
  try {
    if (!platform.native) {
      showText(RECENT_BROWSER);
      return;
    }
    let entries: RecentDocument[];
    try {
      entries = (await binding.recent()) ?? [];
    } catch {
      showText(RECENT_FAILED);
      return;
    }
    clearButton().disabled = entries.length === 0;
    if (entries.length === 0) showText(RECENT_EMPTY);
    else items.replaceChildren(...entries.map(row));
  } finally {
    items.removeAttribute('aria-busy');
  }
}

/** Shows the panel under its button and reads the list. */
export function openRecentPanel(): Promise<void> {
  showRecentPanel();
  placePanel(byId('recent-panel'), recentAnchor());
  return fillList();
}

/** The toolbar's and the menu's button: opens the panel, or closes it when it is open. */
function toggleRecent(closeOthers: boolean): void {
  if (recentPanelOpen()) {
    closeRecentPanel();
    return;
  }
  if (closeOthers) closePanels(false);
  void openRecentPanel();
}

function chooseRecent(path: string): void {
  closeRecentPanel();
  void runExclusive(async () => {
    await state.dirtyReports;
    const doc = await binding.openRecent(path);
    if (doc) acceptDocument(doc, 'native', false);
  });
}

async function removeRecent(path: string): Promise<void> {
  try {
    await binding.removeRecent(path);
  } catch {
    showToast('无法移除记录。');
  }
  await openRecentPanel();
}

async function clearRecent(): Promise<void> {
  if (!platform.native || !window.confirm(CLEAR_QUESTION)) return;
  try {
    await binding.clearRecent();
  } catch {
    showToast('无法清空记录。');
  }
  await fillList();
}

export function installRecentPanel(): void {
  byId('recent-toggle').addEventListener('click', () => toggleRecent(false));
  byId('quick-recent').addEventListener('click', () => toggleRecent(true));
  byId('close-recent').addEventListener('click', () => closeRecentPanel(true));
  clearButton().addEventListener('click', () => void clearRecent());
  document.addEventListener('pointerdown', (event) => {
    if (!recentPanelOpen()) return;
    const target = event.target as Node | null;
    if (target && ['recent-panel', 'recent-toggle', 'quick-recent'].some((id) => byId(id).contains(target))) return;
    closeRecentPanel();
  });
}
