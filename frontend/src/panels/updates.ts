// The about card's version and the update card of the settings panel: the
// status the back end reports, the automatic-checks switch and the button
// that opens the back end's update window. The status is read at start,
// whenever the window gains focus or the settings panel opens, and after
// the switch changed, so that a check finished in the update window shows
// its time when the user comes back.

import * as binding from '../bridge/binding';
import type { UpdateStatus } from '../bridge/binding';
import { flushRecovery } from '../editor/recovery-sync';
import { platform } from '../platform';
import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';

export const UPDATE_STATUS_UNAVAILABLE = '更新设置暂不可用。';
export const UPDATE_WINDOW_FAILED = '无法打开更新窗口。';
export const UPDATE_SETTING_NOT_SAVED = '更新设置未能保存。';

/** The help line under the switch for a status. */
export function updateHelpText(status: UpdateStatus): string {
  if (!status.configured) return '此构建尚未配置更新服务。';
  if (!status.enabled) return '开发运行或安装位置不可写，暂不能自动更新。';
  if (status.lastCheck) return `上次检查：${status.lastCheck}。安装前会显示更新说明。`;
  return '每天自动检查；安装前显示更新说明，由你选择是否更新。';
}

const automaticSwitch = () => byId<HTMLInputElement>('automatic-updates');

// A change of the switch is in flight; a status read meanwhile leaves the
// switch disabled until the change has been answered.
let changing = false;

/** Reads the status from the back end and shows it (shell only). */
export async function refreshUpdateStatus(): Promise<void> {
  if (!platform.native) return;
  try {
    const status = await binding.updateStatus();
    byId('app-version').textContent = status.version;
    const control = automaticSwitch();
    control.checked = status.automaticChecks;
    control.disabled = changing || !status.enabled;
    byId('update-help').textContent = updateHelpText(status);
  } catch {
    byId('update-help').textContent = UPDATE_STATUS_UNAVAILABLE;
  }
}

async function checkForUpdates(): Promise<void> {
  if (!platform.native) return;
  try {
    // The update may end in a relaunch; the unsaved text is kept first.
    await flushRecovery();
    await binding.checkForUpdates();
  } catch {
    showToast(UPDATE_WINDOW_FAILED);
  }
}

async function changeAutomaticChecks(): Promise<void> {
  const control = automaticSwitch();
  changing = true;
  control.disabled = true;
  try {
    await binding.setAutomaticUpdatesCheck(control.checked);
  } catch {
    showToast(UPDATE_SETTING_NOT_SAVED);
  } finally {
    changing = false;
  }
  await refreshUpdateStatus();
}

export function installUpdateSettings(): void {
  automaticSwitch().addEventListener('change', () => void changeAutomaticChecks());
  byId('check-updates').addEventListener('click', () => void checkForUpdates());
  if (!platform.native) return;
  window.addEventListener('focus', () => void refreshUpdateStatus());
  // The settings panel opens from its button, the menu and the keyboard;
  // each time it is shown the status is read again.
  const panel = byId('settings-panel');
  new MutationObserver(() => {
    if (!panel.hidden) void refreshUpdateStatus();
  }).observe(panel, { attributes: true, attributeFilter: ['hidden'] });
}
