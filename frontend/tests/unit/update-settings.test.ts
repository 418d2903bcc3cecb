// @vitest-environment happy-dom
// The update card of the settings panel with the back end replaced: the
// help line for each status, what a status read shows, the switch while
// and after it is changed, and the check button.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateStatus } from '../../src/bridge/binding';

const platform = vi.hoisted(() => ({ native: true, windows: false, apple: false, modifier: 'Ctrl' }));
vi.mock('../../src/platform', () => ({ platform }));
const binding = vi.hoisted(() => ({
  updateStatus: vi.fn(async (): Promise<UpdateStatus> => ({ version: '', configured: false, enabled: false, automaticChecks: true, lastCheck: '' })),
  setAutomaticUpdatesCheck: vi.fn(async (_on: boolean) => undefined),
  checkForUpdates: vi.fn(async () => undefined),
}));
vi.mock('../../src/bridge/binding', () => binding);
const recovery = vi.hoisted(() => ({ flushRecovery: vi.fn(async () => undefined) }));
vi.mock('../../src/editor/recovery-sync', () => recovery);
const toast = vi.hoisted(() => ({ showToast: vi.fn(), hideToast: vi.fn() }));
vi.mock('../../src/ui/toast', () => toast);

import { installUpdateSettings, refreshUpdateStatus, updateHelpText } from '../../src/panels/updates';

const ENABLED: UpdateStatus = { version: '2.1.0', configured: true, enabled: true, automaticChecks: true, lastCheck: '' };

describe('update help line', () => {
  it.each<[string, Partial<UpdateStatus>, string]>([
    ['not configured', { configured: false, enabled: false }, '此构建尚未配置更新服务。'],
    ['not configured wins over a check time', { configured: false, lastCheck: '2025-03-01 09:05' }, '此构建尚未配置更新服务。'],
    ['configured, not enabled', { enabled: false, lastCheck: '2025-03-01 09:05' }, '开发运行或安装位置不可写，暂不能自动更新。'],
    ['enabled, checked before', { lastCheck: '2025-03-01 09:05' }, '上次检查：2025-03-01 09:05。安装前会显示更新说明。'],
    ['enabled, never checked', {}, '每天自动检查；安装前显示更新说明，由你选择是否更新。'],
  ])('%s', (_name, fields, text) => {
    expect(updateHelpText({ ...ENABLED, ...fields })).toBe(text);
  });
});

const control = () => document.getElementById('automatic-updates') as HTMLInputElement;
const help = () => document.getElementById('update-help')!.textContent;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  vi.clearAllMocks();
  platform.native = true;
  document.body.innerHTML = `<section id="settings-panel" hidden></section>
    <span id="app-version">1.0.0</span>
    <input id="automatic-updates" type="checkbox" disabled>
    <p id="update-help">正在读取更新配置…</p>
    <button id="check-updates" type="button"></button>`;
  installUpdateSettings();
});

describe('update card', () => {
  it('shows the status and keeps the switch disabled unless updating is enabled', async () => {
    binding.updateStatus.mockResolvedValueOnce({ ...ENABLED, automaticChecks: false, lastCheck: '2025-03-01 09:05' });
    await refreshUpdateStatus();
    expect(document.getElementById('app-version')!.textContent).toBe('2.1.0');
    expect(control().checked).toBe(false);
    expect(control().disabled).toBe(false);
    expect(help()).toBe('上次检查：2025-03-01 09:05。安装前会显示更新说明。');

    binding.updateStatus.mockResolvedValueOnce({ ...ENABLED, enabled: false });
    await refreshUpdateStatus();
    expect(control().checked).toBe(true);
    expect(control().disabled).toBe(true);
  });

  it('says so when the status cannot be read', async () => {
    binding.updateStatus.mockRejectedValueOnce(new Error('x'));
    await refreshUpdateStatus();
    expect(help()).toBe('更新设置暂不可用。');
    expect(control().disabled).toBe(true);
  });

  it('does nothing in browser mode', async () => {
    platform.native = false;
    await refreshUpdateStatus();
    expect(binding.updateStatus).not.toHaveBeenCalled();
    expect(help()).toBe('正在读取更新配置…');
  });
});

describe('update card actions', () => {
  it('stores the switch with the control disabled meanwhile, then reads the status again', async () => {
    binding.updateStatus.mockResolvedValue(ENABLED);
    await refreshUpdateStatus();
    let release: () => void = () => undefined;
    binding.setAutomaticUpdatesCheck.mockImplementationOnce(() => new Promise<undefined>((resolve) => (release = () => resolve(undefined))));
    binding.updateStatus.mockClear();

    control().checked = false;
    control().dispatchEvent(new Event('change'));
    expect(control().disabled).toBe(true);
    expect(binding.setAutomaticUpdatesCheck).toHaveBeenCalledWith(false);
    // A status read while the change is in flight keeps the switch disabled.
    await refreshUpdateStatus();
    expect(control().disabled).toBe(true);

    binding.updateStatus.mockResolvedValue({ ...ENABLED, automaticChecks: false });
    release();
    await settle();
    await settle();
    expect(control().disabled).toBe(false);
    expect(control().checked).toBe(false);
    expect(toast.showToast).not.toHaveBeenCalled();
  });

  it('says when the switch was not stored and shows the stored state again', async () => {
    binding.updateStatus.mockResolvedValue(ENABLED);
    binding.setAutomaticUpdatesCheck.mockRejectedValueOnce(new Error('x'));
    control().checked = false;
    control().dispatchEvent(new Event('change'));
    await settle();
    await settle();
    expect(toast.showToast).toHaveBeenCalledWith('更新设置未能保存。');
    expect(control().checked).toBe(true);
    expect(control().disabled).toBe(false);
  });

  it('keeps the unsaved text before asking for the update window', async () => {
    const order: string[] = [];
    recovery.flushRecovery.mockImplementationOnce(async () => void order.push('flush'));
    binding.checkForUpdates.mockImplementationOnce(async () => void order.push('check'));
    document.getElementById('check-updates')!.click();
    await settle();
    expect(order).toEqual(['flush', 'check']);

    binding.checkForUpdates.mockRejectedValueOnce(new Error('x'));
    document.getElementById('check-updates')!.click();
    await settle();
    expect(toast.showToast).toHaveBeenCalledWith('无法打开更新窗口。');
  });

  it('reads the status again when the window gains focus and when the settings panel opens', async () => {
    binding.updateStatus.mockResolvedValue(ENABLED);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(binding.updateStatus).toHaveBeenCalled();

    binding.updateStatus.mockClear();
    document.getElementById('settings-panel')!.hidden = false;
    await settle();
    expect(binding.updateStatus).toHaveBeenCalledTimes(1);
    binding.updateStatus.mockClear();
    document.getElementById('settings-panel')!.hidden = true;
    await settle();
    expect(binding.updateStatus).not.toHaveBeenCalled();
  });
});
