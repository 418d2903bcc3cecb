// Performs a command by its id: the application menu's "menu-command"
// events and, in browser mode, the shortcuts of the command table. Ids that
// are no command do nothing.

import { closePanels, openSettingsPanel } from '../reading/panels';
import { toggleFocusMode } from '../reading/focus';
import { toggleOutline } from '../reading/outline';
import { toggleEditing } from '../editor/editor';
import { nextMatch, openFind } from '../editor/find';
import { saveDocument } from '../editor/save';
import { printOrExport } from '../panels/print';
import { openRecentPanel } from '../panels/recent';
import { openRecoveryPanel } from '../panels/recovery';
import { state } from '../state';
import { byId } from '../ui/dom';
import { newDocument, openDocument, reloadDocument } from './flows';

function settingsOpen(): boolean {
  return !byId('settings-panel').hidden;
}

export function dispatchCommand(id: string): void {
  // While the settings panel is open it takes the keyboard and the menu:
  // only the commands that lead to it still count.
  if (id !== 'shortcuts' && id !== 'settings' && settingsOpen()) return;
  switch (id) {
    case 'open':
      openDocument();
      return;
    case 'new':
      newDocument();
      return;
    case 'reload':
      reloadDocument();
      return;
    case 'save':
    case 'save-as':
      saveDocument(id === 'save-as');
      return;
    case 'print':
    case 'export-pdf':
      void printOrExport(id === 'print');
      return;
    case 'find':
      if (state.currentDocument) openFind();
      return;
    case 'find-next':
    case 'find-prev':
      if (state.currentDocument) nextMatch(id === 'find-prev');
      return;
    case 'edit':
      if (state.currentDocument) toggleEditing();
      return;
    case 'outline':
      toggleOutline();
      return;
    case 'focus':
      toggleFocusMode();
      return;
    case 'settings':
      openSettingsPanel();
      return;
    case 'recent':
      closePanels(false);
      void openRecentPanel();
      return;
    case 'recovery':
      void openRecoveryPanel();
      return;
    case 'shortcuts':
      openSettingsPanel('shortcuts');
      return;
    default:
      return;
  }
}
