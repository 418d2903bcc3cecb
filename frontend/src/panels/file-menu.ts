// The file menu's own behaviour: moving between its buttons with the arrow
// keys, Home and End; closing after any of its buttons ran; and the actions
// that have no other home: the recovery panel, printing and export, the
// resource root and showing the file in its folder.

import * as binding from '../bridge/binding';
import { acceptDocumentRoot } from './resource-root';
import { closePanels } from '../reading/panels';
import { byId, nextTurn } from '../ui/dom';
import { showToast } from '../ui/toast';
import { printOrExport } from './print';
import { openRecoveryPanel } from './recovery';
import { menuFocusIndex } from './rules';

function menuButtons(): HTMLButtonElement[] {
  return [...byId('file-menu').querySelectorAll<HTMLButtonElement>('button')];
}

function onMenuKey(event: KeyboardEvent): void {
  const buttons = menuButtons();
  const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
  const next = menuFocusIndex(
    event.key,
    at,
    buttons.map((button) => !button.disabled),
  );
  if (next === null) return;
  event.preventDefault();
  buttons[next].focus();
}

async function revealFile(): Promise<void> {
  try {
    await binding.revealFile();
  } catch (error) {
    showToast(error instanceof Error && error.message ? error.message : '无法在文件夹中显示。');
  }
}

export function installFileMenu(): void {
  const menu = byId('file-menu');
  menu.addEventListener('keydown', onMenuKey);
  // The buttons' own actions run first (they listen on the buttons); then
  // the menu closes.
  menu.addEventListener('click', (event) => {
    const button = (event.target as Element | null)?.closest('button');
    if (button && menu.contains(button)) closePanels(false);
  });
  byId('recovery-toggle').addEventListener('click', () => {
    // After the menu has closed, which would otherwise close the new panel with it.
    void nextTurn().then(openRecoveryPanel);
  });
  byId('export-pdf').addEventListener('click', () => void printOrExport(false));
  byId('print-document').addEventListener('click', () => void printOrExport(true));
  byId('resource-root').addEventListener('click', () => acceptDocumentRoot(false));
  byId('reset-resource-root').addEventListener('click', () => acceptDocumentRoot(true));
  byId('reveal-file').addEventListener('click', () => void revealFile());
}
