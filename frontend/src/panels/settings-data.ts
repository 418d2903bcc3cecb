// The settings that live in the back end: the background-mode switch of the
// reading tab, and clearing the recent list from the data tab. Each switch
// is disabled while its call runs, so that a second change cannot overtake
// the first.

import * as binding from '../bridge/binding';
import { platform } from '../platform';
import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';
import { CLEAR_QUESTION } from './recent';
import { backgroundChangedText } from './rules';

export const BACKGROUND_UNAVAILABLE = '后台运行设置暂不可用。';

const backgroundSwitch = () => byId<HTMLInputElement>('background-mode');

/** Shows the back end's background mode; the switch stays disabled until it is known. */
export async function loadBackgroundMode(): Promise<void> {
  const control = backgroundSwitch();
  control.disabled = true;
  if (!platform.native) return;
  try {
    control.checked = (await binding.backgroundMode()) === true;
    control.disabled = false;
  } catch {
    byId('background-help').textContent = BACKGROUND_UNAVAILABLE;
  }
}

async function changeBackgroundMode(): Promise<void> {
  const control = backgroundSwitch();
  const on = control.checked;
  control.disabled = true;
  try {
    await binding.setBackgroundMode(on);
    showToast(backgroundChangedText(on));
  } catch (error) {
    control.checked = !on;
    showToast(error instanceof Error && error.message ? error.message : BACKGROUND_UNAVAILABLE);
  } finally {
    control.disabled = false;
  }
}

async function clearHistory(): Promise<void> {
  if (!platform.native || !window.confirm(CLEAR_QUESTION)) return;
  try {
    await binding.clearRecent();
    showToast('最近文档记录已清空，原文件仍保留。');
  } catch {
    showToast('无法清空记录，请重试。');
  }
}

export function installSettingsData(): void {
  backgroundSwitch().addEventListener('change', () => void changeBackgroundMode());
  byId('settings-clear-history').addEventListener('click', () => void clearHistory());
}
