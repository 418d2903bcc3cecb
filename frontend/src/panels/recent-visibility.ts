// Showing and hiding the recent panel, apart from its list, so that the
// document session and the other panels can close it without depending on
// the flows the list starts.

import { byId } from '../ui/dom';

const TOGGLES = ['recent-toggle', 'quick-recent'];

export function recentPanelOpen(): boolean {
  return !byId('recent-panel').hidden;
}

/** The button the panel hangs from: the toolbar's quick button while it is shown, else the file menu's. */
export function recentAnchor(): HTMLElement {
  const quick = byId('quick-recent');
  return quick.getClientRects().length > 0 ? quick : byId('file-menu-toggle');
}

export function showRecentPanel(): void {
  byId('recent-panel').hidden = false;
  for (const id of TOGGLES) byId(id).setAttribute('aria-expanded', 'true');
}

/** Hides the panel; when asked and it was open, the focus goes to the button it hangs from. */
export function closeRecentPanel(returnFocus = false): void {
  const wasOpen = recentPanelOpen();
  byId('recent-panel').hidden = true;
  for (const id of TOGGLES) byId(id).setAttribute('aria-expanded', 'false');
  if (returnFocus && wasOpen) recentAnchor().focus();
}
