// Landing on a place of the document: a jump to a heading or anchor, or a
// restored reading position, puts an element at a given distance below the
// top of the reading area and keeps it there while the layout above it is
// still settling. Images load after the jump (lazily, near the view) and take
// their height only then; a long document lays out blocks near the view
// only. Without the hold every such change pushes the target away from where
// the jump put it. The hold ends as soon as the reader scrolls by hand or
// something else scrolls the reading area, with the next landing, when the
// target leaves the document, and at the latest after HOLD_MS.

import { wakeBoxOf } from '../render/waking';
import { byId } from '../ui/dom';

/** The longest a landing keeps its target in place. */
export const HOLD_MS = 20_000;
/** Frames in which the target is checked on every frame, while the blocks around it take their real size. */
const EARLY_FRAMES = 12;
/** A smooth scroll counts as finished after this long without scrolling (engines without "scrollend"). */
const SCROLL_QUIET_MS = 200;
/** Input by which the reader takes over the scrolling. */
const TAKEOVER_EVENTS = ['wheel', 'touchstart', 'pointerdown', 'keydown'] as const;

let release: (() => void) | null = null;

/** Ends the current landing's hold, if any. */
export function releaseLanding(): void {
  release?.();
}

/**
 * Scrolls the reading area so that the target's top stands `offset` pixels
 * below the reading area's top, smoothly if asked, and holds it there while
 * the layout settles.
 */
export function landOn(target: Element, offset: number, smooth: boolean): void {
  releaseLanding();
  wakeBoxOf(target);
  const reader = byId('reader');
  const article = byId('markdown');
  const distance = () => target.getBoundingClientRect().top - reader.getBoundingClientRect().top - offset;
  const goal = () => reader.scrollTop + distance();

  let animating = smooth;
  let expectedTop = 0;
  let height = article.offsetHeight;
  let quiet: ReturnType<typeof setTimeout> | undefined;
  let frame = 0;
  let frames = EARLY_FRAMES;

  const place = () => {
    if (!target.isConnected || !article.contains(target)) {
      stop();
      return;
    }
    height = article.offsetHeight;
    // A smooth scroll on its way is left alone, however the goal moved
    // meanwhile; once it has ended, the target is put in place at once.
    if (animating) return;
    const off = distance();
    if (Math.abs(off) >= 1) reader.scrollTop += off;
    expectedTop = reader.scrollTop;
  };

  const finishAnimation = () => {
    clearTimeout(quiet);
    if (!animating) return;
    animating = false;
    place();
  };

  const onScroll = () => {
    if (animating) {
      clearTimeout(quiet);
      quiet = setTimeout(finishAnimation, SCROLL_QUIET_MS);
      return;
    }
    if (article.offsetHeight !== height) {
      place();
      return;
    }
    // Scrolling that neither the landing nor a change of layout caused:
    // something else moved the reading area, and the target is let go.
    if (Math.abs(reader.scrollTop - expectedTop) > 1) stop();
  };

  const everyFrame = () => {
    place();
    frame = --frames > 0 && release !== null ? requestAnimationFrame(everyFrame) : 0;
  };

  const resized = new ResizeObserver(() => place());
  const loaded = () => place();
  const limit = setTimeout(() => stop(), HOLD_MS);

  function stop(): void {
    if (release !== stop) return;
    release = null;
    clearTimeout(quiet);
    clearTimeout(limit);
    cancelAnimationFrame(frame);
    resized.disconnect();
    reader.removeEventListener('scroll', onScroll);
    reader.removeEventListener('scrollend', finishAnimation);
    article.removeEventListener('load', loaded, true);
    for (const name of TAKEOVER_EVENTS) document.removeEventListener(name, stop, true);
  }

  release = stop;
  if (smooth) {
    reader.scrollTo({ top: goal(), behavior: 'smooth' });
    // Already there, or an engine that never reports the end: the quiet timer ends the animation.
    quiet = setTimeout(finishAnimation, SCROLL_QUIET_MS);
  } else {
    place();
  }
  resized.observe(article);
  reader.addEventListener('scroll', onScroll, { passive: true });
  reader.addEventListener('scrollend', finishAnimation);
  article.addEventListener('load', loaded, true);
  for (const name of TAKEOVER_EVENTS) document.addEventListener(name, stop, { capture: true, passive: true });
  frame = requestAnimationFrame(everyFrame);
}
