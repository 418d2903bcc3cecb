// Opening and closing the panels that hang from the toolbar (the file menu,
// the recovery panel) and the settings page. One panel is open at a time; a
// second click on a panel's button closes it, and a press anywhere else
// closes it too, except while the settings page is open, which closes only
// through its own controls and Escape.

import { closeFind } from '../editor/find';
import { closeRecentPanel } from '../panels/recent-visibility';
import { byId } from '../ui/dom';
import { closeSettings, isSettingsOpen, openSettings } from './settings';

/** Keeps a panel this far inside the window's edges. */
export const PANEL_MARGIN = 12;

/** Elements a press inside of which leaves the panels open. */
const PANEL_AREAS = ['file-menu', 'file-menu-toggle', 'settings-panel', 'settings-toggle', 'recovery-panel', 'recovery-open'];

let opener: HTMLElement | null = null;

/** The distance of a panel's right edge from the window's: under its anchor's right edge, within the margins. */
export function panelRight(windowWidth: number, panelWidth: number, anchorRight: number): number {
  return Math.max(PANEL_MARGIN, Math.min(windowWidth - panelWidth - PANEL_MARGIN, windowWidth - anchorRight));
}

export function placePanel(panel: HTMLElement, anchor: HTMLElement): void {
  const width = document.documentElement.clientWidth;
  const right = panelRight(width, panel.getBoundingClientRect().width, anchor.getBoundingClientRect().right);
  panel.style.right = `${right}px`;
}

/** Notes the control that focus returns to when a panel opened without openPanel closes. */
export function setPanelOpener(element: HTMLElement): void {
  opener = element;
}

/** Closes the settings page, the file menu and the recovery panel; optionally focuses the button that opened the last one. */
export function closePanels(returnFocus = false): void {
  const menuOpen = !byId('file-menu').hidden || !byId('recovery-panel').hidden;
  closeSettings(returnFocus);
  byId('file-menu').hidden = true;
  byId('recovery-panel').hidden = true;
  byId('file-menu-toggle').setAttribute('aria-expanded', 'false');
  byId('settings-toggle').setAttribute('aria-expanded', 'false');
  // Focus goes back to the opener of a panel that was actually open; the
  // settings page returns focus on its own.
  if (returnFocus && menuOpen && opener?.isConnected) opener.focus();
}

/** Opens the settings page, on a tab if one is given, in place of any other panel. */
export function openSettingsPanel(tab?: string): void {
  if (!isSettingsOpen()) {
    closePanels(false);
    closeRecentPanel();
    closeFind(false);
  }
  openSettings(tab);
}

/** Opens a panel from its button, or closes it when it is already open. */
export function openPanel(panel: HTMLElement, anchor: HTMLElement): void {
  if (panel.id === 'settings-panel') {
    openSettingsPanel();
    return;
  }
  const wasHidden = panel.hidden;
  closePanels(false);
  closeRecentPanel();
  if (!wasHidden) return;
  panel.hidden = false;
  opener = anchor;
  anchor.setAttribute('aria-expanded', 'true');
  placePanel(panel, anchor);
  const first = [...panel.querySelectorAll<HTMLButtonElement | HTMLSelectElement>('button, select')].find((control) => !control.disabled);
  first?.focus();
}

export function installPanels(): void {
  const fileMenu = byId('file-menu');
  const fileToggle = byId('file-menu-toggle');
  fileToggle.addEventListener('click', () => openPanel(fileMenu, fileToggle));
  const settingsToggle = byId('settings-toggle');
  settingsToggle.addEventListener('click', () => openPanel(byId('settings-panel'), settingsToggle));
  byId('settings-close').addEventListener('click', () => closePanels(true));
  document.addEventListener('pointerdown', (event) => {
    if (isSettingsOpen()) return;
    const target = event.target as Node | null;
    if (target && PANEL_AREAS.some((id) => byId(id).contains(target))) return;
    closePanels(false);
  });
}
