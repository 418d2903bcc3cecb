// The rows of a long table, put in place a batch at a time. The engine lays
// out every row of a table that joins the article in one task, about 0.25 ms
// a row whatever the table's layout mode: a table of 15,000 rows held the
// page for seconds. A long table is cut into parts that are laid out only
// near the view (table-parts.ts); the body of one that cannot be cut (its
// cells span rows, say) is still laid out whole. So a progressive render
// keeps the rows after the first batch of such a body aside and appends them
// in order, one batch per step, before the article is complete. Rows
// appended to a table already laid out cost about as much each, but every
// append also walks the rows already in place (a few microseconds to tens of
// microseconds each): in batches of a fixed size a table of 100,000 rows
// took three times as long as laid out whole. A batch is therefore at least
// an eighth of the rows in place, which keeps the total within about twice a
// whole layout.
//
// Sanitising the rows of a long table costs about as much again, so a table
// whose cells are plain Markdown is also written and sanitised a batch of
// rows at a time: its first rows go with the chunk that holds it, the rest
// follow in later steps, each batch sanitised as a table of its own. Cells
// without raw HTML cannot reach past their row, so the rows come out as they
// would from the whole table.

import type { Token, Tokens } from 'marked';
import { formulasIn } from '../blocks/katex';
import { createParser } from './markdown';
import type { Decorate } from './pipeline';
import { postprocessLocal, type MarkerForm } from './postprocess';
import { sanitizeToFragment } from './sanitize';
import { appendToParts } from './table-parts';
import { countedText, joinCounted, type Segment } from './segments';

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

/** The rows of a long table that are yet to be written and sanitised, after those its table was written with. */
export interface UnwrittenRows {
  token: Tokens.Table;
  /** The first row not yet written. */
  next: number;
  /** The scroll region of the table in the chunk, which the rows join (see `appendToParts`). */
  region: Element;
  /** The segment of the table, which gathers what its rows hold. */
  segment: Segment;
}

/**
 * Whether the rows of `token` after its first `keep` may be written apart:
 * it is a table with more rows, and no cell holds raw HTML, which may reach
 * past its row, a formula or a footnote reference, whose rendering depends
 * on the document around it.
 */
export function writesRowsApart(token: Token, keep: number): token is Tokens.Table {
  return token.type === 'table' && (token as Tokens.Table).rows.length > keep && !/[<$]|\[\^/.test(token.raw);
}

/** The table of `token` with its first `keep` rows only, for the chunk that holds it. */
export function leadingRows(token: Tokens.Table, keep: number): Tokens.Table {
  return { ...token, rows: token.rows.slice(0, keep) };
}

/**
 * Writes and sanitises the next `count` rows of `rows` and appends them to
 * their table, whose segment gains their links, images and reading count.
 * True when the table has no rows left to write.
 */
export function writeRows(rows: UnwrittenRows, count: number, form: MarkerForm, assetBase: string, decorate: Decorate | undefined): boolean {
  const { token, region, segment } = rows;
  const end = Math.min(token.rows.length, rows.next + Math.max(1, count));
  const fragment = document.adoptNode(sanitizeToFragment(createParser().parse([{ ...token, rows: token.rows.slice(rows.next, end) }])));
  rows.next = end;
  const local = postprocessLocal(fragment, form, [], assetBase);
  decorate?.(fragment);
  if (local.links.length > 0) segment.links = segment.links.concat(local.links);
  if (local.described.length > 0) segment.described = segment.described.concat(local.described);
  if (local.ids.length > 0) segment.ids = segment.ids.concat(local.ids);
  // The batch's own table may be in parts too; its rows are all that count.
  const nodes: ChildNode[] = [];
  let text = '';
  for (const body of fragment.querySelectorAll('tbody')) {
    text += body.textContent ?? '';
    for (const node of body.childNodes) nodes.push(node);
  }
  Object.assign(segment, joinCounted(segment, countedText(text)));
  appendToParts(region, nodes);
  return rows.next === token.rows.length;
}
