// Long tables in parts. The engine lays out a table as a whole: a row added
// to a table already laid out makes it walk all its rows again (about 20 µs
// a row at 100,000 rows, so a table of that size took minutes to put in
// place a batch at a time), and a table that joins the page is laid out at
// once, about 0.3 ms a row. So a table of more than `PART_ROWS` body rows
// keeps its first `PART_ROWS` in its own body; the rest follow in part
// tables of as many rows each, after it in its scroll region. Each part is a
// block that the engine lays out only when it comes near the view, and all
// of them, the table too, have fixed columns of equal width, so that the
// columns of the parts line up whatever they hold. The rows, their order and
// their text are those of the table; every render of the same table gives
// the same parts, however its rows arrive. The print copy joins them again.

/** The body rows of a table and of each of its parts. */
export const PART_ROWS = 500;
/** The class of a part: a block holding a table of the rows that follow. */
export const PART_CLASS = 'table-part';
/** The class of a scroll region whose table is in parts. */
export const PARTED_CLASS = 'parted-table';

/** The body of a table that may be cut into parts: one body and a head at most, no cell that spans rows. */
function bodyToPart(table: HTMLTableElement): HTMLTableSectionElement | null {
  if (table.tBodies.length !== 1 || table.tFoot !== null || table.caption !== null) return null;
  const body = table.tBodies[0];
  return body.querySelector('[rowspan]') === null ? body : null;
}

/**
 * Cuts `table`, in its scroll region `region`, into parts when it has more
 * than `PART_ROWS` body rows and may be cut.
 */
export function cutIntoParts(region: Element, table: HTMLTableElement): void {
  const body = bodyToPart(table);
  if (body === null || body.children.length <= PART_ROWS) return;
  const nodes: ChildNode[] = [];
  for (let node: ChildNode | null = body.children[PART_ROWS]; node; node = node.nextSibling) nodes.push(node);
  // From the end, so that each removal leaves nothing after it to move.
  for (let i = nodes.length - 1; i >= 0; i--) nodes[i].remove();
  appendToParts(region, nodes);
}

/**
 * Appends rows, each with the white space after it, to the table of the
 * scroll region `region`: to its last body until that holds `PART_ROWS`
 * rows, then to new parts, as `cutIntoParts` would have cut the table had
 * they been in it. A table that may not be cut takes them all in its body.
 */
export function appendToParts(region: Element, nodes: readonly ChildNode[]): void {
  // The table stands first in its region and the parts follow it; a search of the region would walk every row.
  const first = region.firstElementChild;
  const last = region.lastElementChild;
  const lastTable = last?.classList.contains(PART_CLASS) ? last.firstElementChild : last;
  if (first?.localName !== 'table' || lastTable?.localName !== 'table') return;
  let body: HTMLTableSectionElement | undefined = (lastTable as HTMLTableElement).tBodies[0];
  if (body === undefined) return;
  if (!region.classList.contains(PARTED_CLASS)) {
    let rows = body.children.length;
    for (const node of nodes) if (node.nodeType === Node.ELEMENT_NODE) rows++;
    if (rows <= PART_ROWS || bodyToPart(first as HTMLTableElement) === null) {
      body.append(...nodes);
      return;
    }
    region.classList.add(PARTED_CLASS);
    (region as HTMLElement).style.setProperty('--table-columns', String((first as HTMLTableElement).rows[0]?.cells.length ?? 1));
  }
  const owner = region.ownerDocument;
  let rows = body.children.length;
  let at = 0;
  while (at < nodes.length) {
    if (rows >= PART_ROWS) {
      const part = owner.createElement('div');
      part.className = PART_CLASS;
      const table = owner.createElement('table');
      table.className = first.className;
      body = owner.createElement('tbody');
      table.append(body);
      part.append(table);
      region.append(part);
      rows = 0;
    }
    // As many rows as the body has room for, with the white space after the last.
    let end = at;
    while (end < nodes.length && (rows < PART_ROWS || nodes[end].nodeType !== Node.ELEMENT_NODE)) {
      if (nodes[end].nodeType === Node.ELEMENT_NODE) rows++;
      end++;
    }
    body.append(...nodes.slice(at, end));
    const holder = body.parentElement?.parentElement;
    if (holder?.classList.contains(PART_CLASS)) (holder as HTMLElement).style.setProperty('--part-rows', String(rows));
    at = end;
  }
}

/**
 * Joins the parts of every table in parts under `root` again into their
 * table: paper repeats a table's header row on every page, which only the
 * first table of a region has. For the print copy, which is never on screen.
 */
export function joinParts(root: Element): void {
  for (const region of root.querySelectorAll(`.${PARTED_CLASS}`)) {
    const body = region.firstElementChild?.localName === 'table' ? (region.firstElementChild as HTMLTableElement).tBodies[0] : undefined;
    if (body === undefined) continue;
    for (const part of region.querySelectorAll(`:scope > .${PART_CLASS}`)) {
      for (const rows of part.querySelectorAll('tbody')) body.append(...rows.childNodes);
      part.remove();
    }
    region.classList.remove(PARTED_CLASS);
    (region as HTMLElement).style.removeProperty('--table-columns');
  }
}

/**
 * Lays out the part around `element` for good, so that it can be scrolled
 * to: the engine does not place what a part not yet laid out holds.
 */
export function openEnclosingPart(element: Element): void {
  element.closest(`.${PART_CLASS}`)?.classList.add(`${PART_CLASS}-open`);
}
