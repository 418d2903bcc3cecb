// Small helpers for reaching the application markup. Elements are built once
// at start and looked up by id; a missing id is a programming error.

export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`missing element #${id}`);
  return element as T;
}

export function show(element: HTMLElement, visible: boolean): void {
  element.hidden = !visible;
}

/** Defers work by one turn of the event loop. */
export function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The work waiting for `soon`, in order. */
const waiting: (() => void)[] = [];
let channel: MessageChannel | null = null;

/**
 * Runs `run` in a task of its own as soon as the page has handled what came
 * before it (input, a frame that is due). A message the page sends itself
 * is not held back as nested timers are (at least 4 ms each), which cost a
 * long render in hundreds of slices over a second of doing nothing.
 * Returns a function that keeps `run` from running.
 */
export function soon(run: () => void): () => void {
  let cancelled = false;
  const once = () => {
    if (!cancelled) run();
  };
  if (typeof MessageChannel !== 'function') {
    const timer = setTimeout(once, 0);
    return () => clearTimeout(timer);
  }
  if (channel === null) {
    channel = new MessageChannel();
    channel.port1.onmessage = () => waiting.shift()?.();
  }
  waiting.push(once);
  channel.port2.postMessage(null);
  return () => (cancelled = true);
}
