// Reading progress in the status bar and the back-to-top button, kept up to
// date while the reading area scrolls (at most once every 16 ms).

import { state } from '../state';
import { byId } from './dom';

const BACK_TOP_OFFSET = 300;
const THROTTLE_MS = 16;

export function progressPercent(offset: number, greatest: number): number {
  if (greatest <= 3) return 100;
  return Math.min(100, Math.max(0, Math.round((offset / greatest) * 100)));
}

export function updateProgress(): void {
  if (!state.currentDocument) return;
  const reader = byId('reader');
  const greatest = reader.scrollHeight - reader.clientHeight;
  const progress = progressPercent(reader.scrollTop, greatest);
  const figure = byId('reading-progress');
  figure.textContent = `${progress}%`;
  figure.title = `阅读进度 ${progress}%`;
  byId('back-top').hidden = reader.scrollTop < BACK_TOP_OFFSET;
}

function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export function installProgress(): void {
  const reader = byId('reader');
  let last = 0;
  let pending: ReturnType<typeof setTimeout> | undefined;
  const onScroll = () => {
    const now = performance.now();
    if (now - last >= THROTTLE_MS) {
      last = now;
      updateProgress();
    } else if (pending === undefined) {
      pending = setTimeout(() => {
        pending = undefined;
        last = performance.now();
        updateProgress();
      }, THROTTLE_MS);
    }
  };
  reader.addEventListener('scroll', onScroll, { passive: true });
  window.addEventListener('focus', updateProgress);
  new ResizeObserver(() => updateProgress()).observe(reader);
  byId('markdown').addEventListener('load', updateProgress, true);
  byId('back-top').addEventListener('click', () => {
    reader.scrollTo({ top: 0, behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
  });
}
