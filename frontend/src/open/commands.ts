// Performs a command by its id, for the application menu. Commands whose
// features are not part of the page yet do nothing.

import { newDocument, openDocument, reloadDocument } from './flows';

export function dispatchCommand(id: string): void {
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
    default:
      return;
  }
}
