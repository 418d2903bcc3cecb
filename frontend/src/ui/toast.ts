// The toast: one short message at a time, hidden 4400 ms after it was shown.
// A new message replaces the text and starts the time again.

import { byId } from './dom';

export const TOAST_MS = 4400;
let timer: ReturnType<typeof setTimeout> | undefined;

export function showToast(text: string): void {
  const toast = byId('toast');
  toast.textContent = text;
  toast.hidden = false;
  clearTimeout(timer);
  timer = setTimeout(hideToast, TOAST_MS);
}

export function hideToast(): void {
  clearTimeout(timer);
  timer = undefined;
  byId('toast').hidden = true;
}
