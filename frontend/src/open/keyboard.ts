// The page's one key handler. In browser mode it matches the command table's
// shortcuts itself; in the shell the menu's accelerators take those keys
// before the page sees them and arrive as "menu-command" instead, so the
// page never handles a shortcut twice. Escape closes what is open.

import { closeFind } from '../editor/find';
import { platform } from '../platform';
import { setFocusMode } from '../reading/focus';
import { isFocusMode } from '../reading/outline';
import { closeRecentPanel } from '../panels/recent-visibility';
import { closePanels } from '../reading/panels';
import { byId } from '../ui/dom';
import { hideToast } from '../ui/toast';
import { dispatchCommand } from './commands';
import { matchShortcut } from './shortcuts';

function escape(): void {
  closePanels(true);
  if (isFocusMode()) setFocusMode(false);
  closeFind(false);
  closeRecentPanel(true);
  hideToast();
  byId('drop-overlay').hidden = true;
}

export function handleKey(event: KeyboardEvent): void {
  if (event.defaultPrevented || event.isComposing || event.keyCode === 229) return;
  // Printing answers Ctrl+P or Cmd+P with any other modifiers, in both modes.
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'p') {
    event.preventDefault();
    if (!event.repeat) dispatchCommand('print');
    return;
  }
  if (!platform.native) {
    const id = matchShortcut(event, platform.apple);
    if (id !== null) {
      event.preventDefault();
      // A held key repeats; the command runs once for the press.
      if (!event.repeat) dispatchCommand(id);
      return;
    }
  }
  if (event.key === 'Escape') escape();
}

export function installKeyboard(): void {
  document.addEventListener('keydown', handleKey);
}
