// Wires the reading interface into the built markup: the appearance and
// reading controls, the outline, the settings page with its shortcut list,
// the panels, focus mode and the remembered reading positions.

import { commandsFor } from '../open/shortcuts';
import { platform } from '../platform';
import { byId } from '../ui/dom';
import { installAppearanceControls } from '../ui/preferences';
import { installFocusMode } from './focus';
import { installOutline } from './outline';
import { installPanels } from './panels';
import { installPositions } from './positions';
import { fillShortcutList, installSettings } from './settings';

export function installReadingInterface(article: HTMLElement): void {
  installAppearanceControls(article);
  installOutline();
  installSettings();
  fillShortcutList(byId('shortcut-list'), commandsFor(platform.native), platform.apple);
  installPanels();
  installFocusMode();
  installPositions();
}
