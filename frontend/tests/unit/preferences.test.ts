// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseFontSize, parseLineHeight, parseTheme } from '../../src/ui/preferences';

describe('reading stored appearance', () => {
  it.each([
    ['theme', null, 'warm'],
    ['theme', 'blue', 'system'],
    ['theme', 'dark', 'dark'],
    ['theme', 'sage', 'sage'],
    ['size', '30', 24],
    ['size', 'abc', 17],
    ['size', '0', 17],
    ['size', '-3', 14],
    ['size', '20', 20],
    ['size', null, 17],
    ['line height', '3', '1.95'],
    ['line height', '2.2', '2.2'],
    ['line height', null, '1.95'],
  ] as const)('%s %j reads as %j', (kind, stored, expected) => {
    const parse = { theme: parseTheme, size: parseFontSize, 'line height': parseLineHeight }[kind];
    expect(parse(stored)).toBe(expected);
  });
});

/** A fresh copy of the storage module, without the values an earlier test wrote. */
async function freshStorage() {
  vi.resetModules();
  return import('../../src/reading/storage');
}

describe('local storage', () => {
  beforeEach(() => {
    localStorage.clear();
    document.body.innerHTML = '<span id="settings-save-state">偏好即时保存到本机</span>';
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('gives the default for missing and empty keys', async () => {
    const storage = await freshStorage();
    localStorage.setItem('ombrel-outline-follow', '');
    expect(storage.readPreference('ombrel-outline-follow')).toBe('true');
    expect(storage.readFlag('ombrel-outline-follow')).toBe(true);
    expect(storage.readFlag('ombrel-code-wrap')).toBe(false);
    localStorage.setItem('ombrel-code-wrap', 'yes');
    expect(storage.readFlag('ombrel-code-wrap')).toBe(false);
    localStorage.setItem('ombrel-code-wrap', 'true');
    expect(storage.readFlag('ombrel-code-wrap')).toBe(true);
  });

  it('gives the defaults when storage cannot be read', async () => {
    const storage = await freshStorage();
    localStorage.setItem('ombrel-remember-position', 'false');
    vi.stubGlobal('localStorage', {
      getItem() {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    expect(storage.readFlag('ombrel-remember-position')).toBe(true);
    expect(storage.readPreference('ombrel-positions')).toBe('{}');
  });

  it('keeps a refused value for the running page and says so in the settings footer', async () => {
    const storage = await freshStorage();
    const real = localStorage;
    vi.stubGlobal('localStorage', {
      getItem: (key: string) => real.getItem(key),
      setItem() {
        throw new DOMException('full', 'QuotaExceededError');
      },
    });
    expect(storage.writeStored('ombrel-theme', 'dark')).toBe(false);
    expect(document.getElementById('settings-save-state')!.textContent).toBe('本机存储不可用，偏好仅在本次运行中生效');
    expect(storage.readStored('ombrel-theme')).toBe('dark');
    expect(real.getItem('ombrel-theme')).toBeNull();
  });

  it('writes through and leaves the footer alone when storage works', async () => {
    const storage = await freshStorage();
    storage.writeFlag('ombrel-wide', true);
    expect(localStorage.getItem('ombrel-wide')).toBe('true');
    expect(document.getElementById('settings-save-state')!.textContent).toBe('偏好即时保存到本机');
  });
});
