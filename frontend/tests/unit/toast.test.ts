// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hideToast, showToast, TOAST_MS } from '../../src/ui/toast';

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="toast" role="status" aria-live="polite" hidden></div>';
});

afterEach(() => {
  vi.useRealTimers();
});

describe('toast', () => {
  it('shows a message for 4400 ms', () => {
    showToast('已保存。');
    const toast = document.getElementById('toast')!;
    expect(toast.hidden).toBe(false);
    expect(toast.textContent).toBe('已保存。');
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(toast.hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toast.hidden).toBe(true);
    expect(TOAST_MS).toBe(4400);
  });

  it('restarts the time for a new message', () => {
    showToast('一');
    vi.advanceTimersByTime(4000);
    showToast('二');
    vi.advanceTimersByTime(4000);
    const toast = document.getElementById('toast')!;
    expect(toast.hidden).toBe(false);
    expect(toast.textContent).toBe('二');
    vi.advanceTimersByTime(400);
    expect(toast.hidden).toBe(true);
  });

  it('hides at once when asked', () => {
    showToast('x');
    hideToast();
    expect(document.getElementById('toast')!.hidden).toBe(true);
  });
});
