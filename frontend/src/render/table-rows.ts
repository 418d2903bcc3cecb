// The rows of a long table, put in place a batch at a time. The engine lays
// out every row of a table that joins the article in one task, about 0.25 ms
// a row whatever the table's layout mode: a table of 15,000 rows held the
// page for seconds. So a progressive render keeps the rows after the first
// batch of a long table aside and appends them in order, one batch per step,
// before the article is complete. Rows appended to a table already laid out
// cost about as much each, but every append also walks the rows already in
// place (a few microseconds to tens of microseconds each): in batches of a
// fixed size a table of 100,000 rows took three times as long as laid out
// whole. A batch is therefore at least an eighth of the rows in place, which
// keeps the total within about twice a whole layout.

import { formulasIn } from '../blocks/katex';

/** The rows of one table body that have yet to join it, in order, with the white space between them. */
export interface HeldRows {
  body: HTMLTableSectionElement;
  nodes: ChildNode[];
  /** The first of `nodes` not yet appended. */
  next: number;
  /** The rows in the body. */
  inPlace: number;
}

/** A batch is at least the rows in place divided by this. */
const GROWTH = 8;

/**
 * Takes from every table body under `root` its rows after the first `keep`,
 * and returns them in document order. A body that holds formulas keeps its
 * rows: the formulas' typesetting skips one that is not in the page.
 */
export function holdBackRows(root: ParentNode, keep: number): HeldRows[] {
  const held: HeldRows[] = [];
  // The parser lets nothing but rows and white space stand directly in a table body.
  for (const body of root.querySelectorAll('tbody')) {
    if (body.children.length <= keep || formulasIn(body).length > 0) continue;
    const nodes: ChildNode[] = [];
    for (let node: ChildNode | null = body.children[keep]; node; node = node.nextSibling) nodes.push(node);
    // From the end, so that each removal leaves nothing after it to move.
    for (let i = nodes.length - 1; i >= 0; i--) nodes[i].remove();
    held.push({ body, nodes, next: 0, inPlace: keep });
  }
  return held;
}

/**
 * Appends a batch of held rows to their tables, in order, and drops the
 * bodies that are complete: `count` rows, or an eighth of the rows of the
 * first body in place if that is more.
 */
export function appendHeldRows(held: HeldRows[], count: number): void {
  if (held.length > 0) count = Math.max(count, Math.floor(held[0].inPlace / GROWTH));
  while (count > 0 && held.length > 0) {
    const first = held[0];
    let end = first.next;
    while (end < first.nodes.length && count > 0) {
      if (first.nodes[end].nodeType === Node.ELEMENT_NODE) {
        count--;
        first.inPlace++;
      }
      end++;
    }
    // The white space after the last row goes with it.
    while (end < first.nodes.length && first.nodes[end].nodeType !== Node.ELEMENT_NODE) end++;
    first.body.append(...first.nodes.slice(first.next, end));
    first.next = end;
    if (first.next === first.nodes.length) held.shift();
  }
}
