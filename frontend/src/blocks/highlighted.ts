// The "highlighted" event: dispatched on a rendered container whenever work
// that finished later (a highlighted code block, a drawn diagram, typeset
// formulas) has changed the size of its content. Find and linked scrolling
// listen to it.

export const HIGHLIGHTED_EVENT = 'highlighted';

export function announceChange(container: Element): void {
  container.dispatchEvent(new Event(HIGHLIGHTED_EVENT));
}
