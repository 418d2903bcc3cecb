// Waking the article's sleeping boxes (see boxes.ts) as they come near the
// view, and keeping what the reader sees in place meanwhile.
//
// A box that wakes takes its real height in place of its estimate, and
// everything below it moves. The engine does not keep the view in place
// itself (it has no scroll anchoring), so the waking does: the box in the
// middle of the view is measured before and after, and the reading area
// scrolls by as much as it moved. A scroll by keys is animated, and
// scrolling meanwhile would stop it short: boxes that wake while it moves
// are left to move the view, and a scroll by keys that reached the end, or
// the place where the end was when it began, goes to the end as it is once
// it stops and stays there, however boxes wake, until the reader scrolls or
// presses a key. On a busy machine the animation may pause longer than a
// scroll by keys is taken to be still moving: a scroll event soon after the
// key belongs to it still. Reading the place of a block in a sleeping box
// finds none, so what measures many places measures the box instead
// (`measurable`).

import { ASLEEP_CLASS, BOX_CLASS, isBox, LONG_ARTICLE_CLASS } from './boxes';

/** How far beyond the view, in view heights, a box wakes. */
const WAKE_MARGIN = '200%';
/** How long after its last scroll event a scroll by keys counts as still moving. */
const MOVING_MS = 150;
/**
 * How long after its key a scroll event still belongs to the scroll by keys:
 * on a busy machine the animation's frames may come further apart than
 * `MOVING_MS`, and its later steps must not count as the reader's own.
 */
const KEY_TAIL_MS = 1500;
/** The keys the engine scrolls the reading area by, with an animation. */
const SCROLL_KEYS = new Set(['End', 'Home', 'PageDown', 'PageUp', ' ', 'ArrowDown', 'ArrowUp']);

/** The waking of the boxes of one article. */
interface Waker {
  /** Wakes the boxes, keeping the view in place. */
  wake(boxes: readonly Element[]): void;
  /** Wakes the sleeping boxes within two view heights of the view. */
  wakeNear(): void;
}

const wakers = new WeakMap<Element, Waker>();

function wake(boxes: readonly Element[]): void {
  for (const box of boxes) box.classList.remove(ASLEEP_CLASS);
}

/**
 * Wakes the box that holds `element` and reads the element's place, which
 * makes the engine lay out what was changed: the engine scrolls to an
 * element only where it has laid it out (a run or a part of a long block
 * that was opened, say). Call it after any other change that the element's
 * place depends on, right before scrolling to it.
 */
export function wakeBoxOf(element: Element): void {
  const box = element.closest(`.${BOX_CLASS}`);
  if (box === null || !box.classList.contains(ASLEEP_CLASS)) {
    // Nothing to wake.
  } else {
    const waker = wakers.get(box.parentElement!);
    if (waker) waker.wake([box]);
    else wake([box]);
  }
  element.getBoundingClientRect();
}

/**
 * Wakes the sleeping boxes of `container` near the view at once, rather
 * than when the engine next reports what is near the view: a render that
 * puts new boxes in the view calls it, so that the view never shows them
 * empty for a frame.
 */
export function wakeNearView(container: Element): void {
  wakers.get(container)?.wakeNear();
}

/**
 * What to measure for the place of an element of the article: the element,
 * or the box that holds it while that box sleeps and its blocks have no
 * place (its top is near enough for what is out of view).
 */
export function measurable(element: Element): Element {
  const box = element.closest(`.${BOX_CLASS}`);
  if (box === null) return element;
  const asleep = box.classList.contains(ASLEEP_CLASS) && box.parentElement?.classList.contains(LONG_ARTICLE_CLASS) === true;
  return asleep ? box : element;
}

/** The waking of the boxes of `container`, whose reading area is `scroller`, that keeps the view in place. */
function keeper(container: HTMLElement, scroller: HTMLElement): Waker {
  const greatest = () => scroller.scrollHeight - scroller.clientHeight;
  // A scroll by keys under way: whether it reached the end, and where the end was when it began.
  let keyMove = false;
  let reachedEnd = false;
  let endAtStart = 0;
  let quiet: ReturnType<typeof setTimeout> | undefined;
  let pinned = false;
  // When the last scroll key was pressed; 0 once the reader scrolled otherwise.
  let keyPressed = 0;

  /** The index of the first box whose bottom is below `y` (the number of boxes if none), found by halving. */
  const firstBelow = (y: number): number => {
    const boxes = container.children;
    let found = boxes.length;
    for (let low = 0, high = boxes.length - 1; low <= high; ) {
      const at = (low + high) >> 1;
      if (boxes[at].getBoundingClientRect().bottom > y) {
        found = at;
        high = at - 1;
      } else {
        low = at + 1;
      }
    }
    return found;
  };
  /** The box in the middle of the view. */
  const middleBox = (): Element | null => {
    const view = scroller.getBoundingClientRect();
    return container.children[firstBelow((view.top + view.bottom) / 2)] ?? null;
  };
  const settle = () => {
    clearTimeout(quiet);
    quiet = undefined;
    pinned = keyMove && (reachedEnd || scroller.scrollTop >= endAtStart - 2) && scroller.scrollTop > 0;
    if (pinned) scroller.scrollTop = greatest();
    keyMove = false;
  };
  const unpin = () => {
    pinned = false;
    keyPressed = 0;
  };
  for (const name of ['wheel', 'pointerdown', 'touchstart'] as const) scroller.addEventListener(name, unpin, { capture: true, passive: true });
  document.addEventListener(
    'keydown',
    (event) => {
      pinned = false;
      keyPressed = 0;
      if (!SCROLL_KEYS.has(event.key) || !scroller.contains(document.activeElement)) return;
      keyPressed = performance.now();
      if (!keyMove) {
        keyMove = true;
        reachedEnd = false;
        endAtStart = greatest();
      }
      clearTimeout(quiet);
      quiet = setTimeout(settle, MOVING_MS * 4);
    },
    true,
  );
  scroller.addEventListener(
    'scroll',
    () => {
      if (!keyMove) {
        // A step of the animation that came after it seemed to have stopped.
        if (keyPressed === 0 || performance.now() - keyPressed > KEY_TAIL_MS) return;
        keyMove = true;
        reachedEnd = false;
      }
      reachedEnd ||= scroller.scrollTop >= greatest() - 2;
      clearTimeout(quiet);
      quiet = setTimeout(settle, MOVING_MS);
    },
    { passive: true },
  );

  const keep = (boxes: readonly Element[]) => {
    if (keyMove) {
      wake(boxes);
      return;
    }
    const anchor = middleBox();
    const before = anchor?.getBoundingClientRect().top ?? 0;
    wake(boxes);
    if (pinned) {
      scroller.scrollTop = greatest();
    } else if (anchor !== null && !boxes.includes(anchor)) {
      const shift = anchor.getBoundingClientRect().top - before;
      if (Math.abs(shift) >= 1) scroller.scrollTop += shift;
    }
  };
  return {
    wake: keep,
    wakeNear() {
      if (!container.classList.contains(LONG_ARTICLE_CLASS)) return;
      const view = scroller.getBoundingClientRect();
      const reach = view.height * (parseFloat(WAKE_MARGIN) / 100);
      const boxes = container.children;
      const near: Element[] = [];
      for (let at = firstBelow(view.top - reach); at < boxes.length && boxes[at].getBoundingClientRect().top < view.bottom + reach; at++) {
        if (boxes[at].classList.contains(ASLEEP_CLASS)) near.push(boxes[at]);
      }
      if (near.length > 0) keep(near);
    },
  };
}

/** Wakes every box of `container` that holds a part of the selection, before it is copied. */
function wakeSelected(container: HTMLElement, waker: Waker): void {
  const selection = document.getSelection();
  if (selection === null || selection.isCollapsed) return;
  const selected = [...container.querySelectorAll(`:scope > .${ASLEEP_CLASS}`)].filter((box) => selection.containsNode(box, true));
  if (selected.length > 0) waker.wake(selected);
}

/**
 * Wakes the boxes of `container` that come within two view heights of the
 * reading area `scroller`, and those that the reader copies from.
 */
export function trackBoxes(container: HTMLElement, scroller: HTMLElement): void {
  const waker = keeper(container, scroller);
  wakers.set(container, waker);
  document.addEventListener('copy', () => wakeSelected(container, waker), true);
  if (typeof IntersectionObserver !== 'function') {
    // Without a way to tell what is near the view, every box is drawn.
    new MutationObserver(() => wake([...container.querySelectorAll(`:scope > .${ASLEEP_CLASS}`)])).observe(container, { childList: true });
    return;
  }
  const near = new IntersectionObserver(
    (entries) => {
      const coming = entries.filter((entry) => entry.isIntersecting && entry.target.classList.contains(ASLEEP_CLASS)).map((entry) => entry.target);
      for (const entry of entries) if (entry.isIntersecting) near.unobserve(entry.target);
      if (coming.length > 0) waker.wake(coming);
    },
    { root: scroller, rootMargin: `${WAKE_MARGIN} 0px` },
  );
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) if (isBox(node) && node.classList.contains(ASLEEP_CLASS)) near.observe(node);
    }
  }).observe(container, { childList: true });
}
