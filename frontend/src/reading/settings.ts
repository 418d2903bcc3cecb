// The settings panel: a modal page over the document with five tabs. While
// it is open every other part of the interface is inert and the keyboard
// stays inside it: Tab cycles through its controls and Escape returns to the
// document, to the control that was focused before.

import { displayKeys, type ShortcutCommand } from '../open/shortcuts';
import { byId } from '../ui/dom';

export const SETTINGS_TABS = ['appearance', 'reading', 'shortcuts', 'data', 'about'] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

/** Any key the panel does not know selects the appearance tab. */
export function settingsTab(key: string | undefined | null): SettingsTab {
  return (SETTINGS_TABS as readonly string[]).includes(key ?? '') ? (key as SettingsTab) : 'appearance';
}

/**
 * The tab a key in the tab list moves to from the tab at `index`, or null
 * for keys the list leaves alone. Moving wraps around at both ends.
 */
export function tabForKey(key: string, index: number, count: number): number | null {
  switch (key) {
    case 'ArrowDown':
    case 'ArrowRight':
      return (index + 1) % count;
    case 'ArrowUp':
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

const FOCUSABLE = 'button, select, input, textarea, [tabindex="0"]';

/** The panel's controls that Tab moves between: shown, enabled and not taken out of the order. */
export function cycleTargets(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) =>
      !(element as HTMLButtonElement).disabled &&
      element.getAttribute('tabindex') !== '-1' &&
      element.closest('[hidden]') === null &&
      element.getClientRects().length > 0,
  );
}

let returnTo: Element | null = null;
let inertBefore = new Map<Element, boolean>();

const panel = () => byId('settings-panel');

export function isSettingsOpen(): boolean {
  return !panel().hidden;
}

function tabs(): HTMLElement[] {
  return [...panel().querySelectorAll<HTMLElement>('[data-settings-tab]')];
}

/** Selects a tab and shows its section alone. */
export function selectSettingsTab(key: string, focus = false): void {
  const chosen = settingsTab(key);
  for (const tab of tabs()) {
    const selected = tab.dataset.settingsTab === chosen;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    if (selected && focus) tab.focus();
  }
  for (const section of SETTINGS_TABS) byId(`settings-${section}`).hidden = section !== chosen;
  panel().querySelector('.settings-content')?.scrollTo({ top: 0 });
}

function selectedTab(): HTMLElement {
  return tabs().find((tab) => tab.getAttribute('aria-selected') === 'true') ?? tabs()[0];
}

export function openSettings(tab?: string): void {
  if (!isSettingsOpen()) {
    returnTo = document.activeElement;
    panel().hidden = false;
    inertBefore = new Map();
    for (const child of byId('app').children) {
      if (child === panel() || child.id === 'toast') continue;
      inertBefore.set(child, (child as HTMLElement).inert);
      (child as HTMLElement).inert = true;
    }
  }
  if (tab !== undefined) selectSettingsTab(tab);
  byId('settings-toggle').setAttribute('aria-expanded', 'true');
  selectedTab().focus();
}

export function closeSettings(returnFocus = true): void {
  if (!isSettingsOpen()) return;
  panel().hidden = true;
  for (const [child, inert] of inertBefore) (child as HTMLElement).inert = inert;
  inertBefore = new Map();
  byId('settings-toggle').setAttribute('aria-expanded', 'false');
  const target = returnTo;
  returnTo = null;
  if (returnFocus && target instanceof HTMLElement && target.isConnected && target.closest('[hidden]') === null) {
    target.focus();
  }
}

function onPanelKey(event: KeyboardEvent): void {
  if (event.key === 'Escape') {
    // The page's own Escape handling must not see it: only the panel closes.
    event.preventDefault();
    event.stopPropagation();
    closeSettings(true);
    return;
  }
  if (event.key !== 'Tab') return;
  const targets = cycleTargets(panel());
  if (targets.length === 0) return;
  event.preventDefault();
  const at = targets.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey ? (at <= 0 ? targets.length - 1 : at - 1) : at === -1 || at === targets.length - 1 ? 0 : at + 1;
  targets[next].focus();
}

export function installSettings(): void {
  const list = panel().querySelector<HTMLElement>('[role="tablist"]')!;
  list.addEventListener('click', (event) => {
    const tab = (event.target as Element | null)?.closest<HTMLElement>('[data-settings-tab]');
    if (tab) selectSettingsTab(tab.dataset.settingsTab ?? '', true);
  });
  list.addEventListener('keydown', (event) => {
    const all = tabs();
    const at = all.indexOf(event.target as HTMLElement);
    if (at === -1) return;
    const next = tabForKey(event.key, at, all.length);
    if (next === null) return;
    event.preventDefault();
    selectSettingsTab(all[next].dataset.settingsTab ?? '', true);
  });
  panel().addEventListener('keydown', onPanelKey);
}

/** The shortcut tab: one card per command group, in the order the table first names them. */
export function fillShortcutList(list: HTMLElement, table: readonly ShortcutCommand[], apple: boolean): void {
  const groups = new Map<string, ShortcutCommand[]>();
  for (const command of table) {
    if (!groups.has(command.group)) groups.set(command.group, []);
    groups.get(command.group)!.push(command);
  }
  const cards = [...groups].map(([group, commands]) => {
    const card = document.createElement('div');
    card.className = 'settings-card shortcut-card';
    const heading = document.createElement('h4');
    heading.textContent = group;
    card.append(heading);
    for (const command of commands) {
      const row = document.createElement('div');
      row.className = 'shortcut-row';
      row.dataset.command = command.id;
      const label = document.createElement('span');
      label.textContent = command.label;
      const keys = document.createElement('kbd');
      keys.textContent = displayKeys(command.key, apple);
      row.append(label, keys);
      card.append(row);
    }
    return card;
  });
  list.replaceChildren(...cards);
}
