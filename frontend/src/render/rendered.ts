// The notice of a finished render of the current document. What is derived
// from the rendered article (the outline, the reading progress, the counts
// beside the title and in the status line) follows this notice, so that the
// renderer depends on none of them and they do not depend on each other.
// Listeners run in the order they subscribed, at once, inside the render.

import type { Heading } from './postprocess';

export interface Rendered {
  /** The headings of the render, in document order. */
  headings: readonly Heading[];
  /** The characters of the article that the reader reads. */
  characters: number;
  /** False when the render left the headings as they were (same ids, texts and levels). */
  headingsChanged: boolean;
}

type Listener = (rendered: Rendered) => void;

const listeners: Listener[] = [];

export function onRendered(listener: Listener): void {
  listeners.push(listener);
}

export function announceRendered(rendered: Rendered): void {
  for (const listener of listeners) listener(rendered);
}
