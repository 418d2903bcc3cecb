// Wires the document panels into the built markup: the file menu, the
// recent and recovery panels, and the settings kept by the back end.

import { installFileMenu } from './file-menu';
import { installRecentPanel } from './recent';
import { installRecovery } from './recovery';
import { installSettingsData } from './settings-data';
import { installUpdateSettings } from './updates';

export function installDocumentPanels(): void {
  installFileMenu();
  installRecentPanel();
  installRecovery();
  installSettingsData();
  installUpdateSettings();
}
