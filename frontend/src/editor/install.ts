// Wires editing into the built markup: the editor and the edit-mode switch,
// saving, recovery snapshots, the pane layout with linked scrolling, and the
// find bar; and ties edit mode to the reading interface (positions, focus
// mode, the outline and the panes beside it).

import { setFocusMode } from '../reading/focus';
import { applyOutline, isFocusMode, onOutlineApplied } from '../reading/outline';
import { storePosition } from '../reading/positions';
import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';
import { connectReading, installEditor } from './editor';
import { installFind } from './find';
import { apply as applyPanes, installPanes, reset } from './panes';
import { installRecoverySync } from './recovery-sync';
import { installSave } from './save';

export const LAYOUT_RESET = '已恢复默认分栏宽度。';

export function installEditing(): void {
  installEditor();
  installSave();
  installRecoverySync();
  installPanes();
  installFind();
  connectReading({
    storePosition,
    leaveFocusMode: () => {
      if (isFocusMode()) setFocusMode(false);
    },
    applyOutline,
  });
  onOutlineApplied(applyPanes);
  byId('reset-layout').addEventListener('click', () => {
    reset();
    showToast(LAYOUT_RESET);
  });
}
