// The searching behind the find bar: matches in a text, and highlight marks
// in the rendered document. A match in the preview may cross element
// boundaries (bold text, links, inline code); it is then highlighted by one
// mark per text node, all belonging to that one match. Matching compares
// lower-case forms and never overlaps; at most MATCH_LIMIT matches are taken.

export const MATCH_LIMIT = 2000;
export const HIT_CLASS = 'search-hit';
export const CURRENT_CLASS = 'search-current';

/** Text the view adds around the document's own (buttons, code labels, image placeholders). */
const SKIPPED = 'button, .code-language, .image-placeholder';

/** Start offsets of the non-overlapping occurrences of `query` in `text`, left to right. */
export function findOffsets(text: string, query: string, limit = MATCH_LIMIT): number[] {
  const offsets: number[] = [];
  if (query === '') return offsets;
  let from = 0;
  while (offsets.length < limit) {
    const at = text.indexOf(query, from);
    if (at < 0) break;
    offsets.push(at);
    from = at + query.length;
  }
  return offsets;
}

/**
 * The lower-case form of a text with, where lower-casing changed the length
 * (a few letters become two characters), the original offset of every
 * character of the lower-case form; null when the offsets are the same.
 */
export function lowerWithOffsets(text: string): { lower: string; origin: number[] | null } {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return { lower, origin: null };
  const origin: number[] = [];
  let offset = 0;
  for (const character of text) {
    const lowered = character.toLowerCase();
    for (let i = 0; i < lowered.length; i++) origin.push(offset);
    offset += character.length;
  }
  origin.push(offset);
  return { lower, origin };
}

/** The original offset of a lower-case offset (a match's start, or its end). */
export function originalOffset(origin: number[] | null, offset: number, end: boolean): number {
  if (origin === null) return offset;
  if (!end) return origin[offset];
  // An end inside a character's lower-case form closes after that character.
  const start = origin[offset - 1];
  let next = offset;
  while (next < origin.length - 1 && origin[next] === start) next++;
  return origin[next];
}

function textNodesOf(root: Node): Text[] {
  const nodes: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

/** The text nodes of the document, in order, without the view's own labels. */
export function searchableTextNodes(root: HTMLElement): Text[] {
  // The labels are few; leaving their text out afterwards keeps the walk
  // over the whole document free of a filter call per node.
  const skipped = new Set<Node>();
  for (const element of root.querySelectorAll(SKIPPED)) for (const node of textNodesOf(element)) skipped.add(node);
  const nodes = textNodesOf(root);
  return skipped.size === 0 ? nodes : nodes.filter((node) => !skipped.has(node));
}

interface Piece {
  node: number;
  from: number;
  to: number;
  match: number;
}

/**
 * Finds `query` (already in lower case) in the text of `root` and wraps every
 * match in marks. Returns the marks of each match, in document order.
 */
export function markMatches(root: HTMLElement, query: string, limit = MATCH_LIMIT): HTMLElement[][] {
  if (query === '') return [];
  const nodes = searchableTextNodes(root);
  const original = nodes.map((node) => node.data);
  let joined = original.join('').toLowerCase();
  // Lower-casing almost never changes a length; when it does, each node is
  // lowered on its own with a map back to its original offsets.
  let lowered: Array<{ lower: string; origin: number[] | null }>;
  if (joined.length === original.reduce((sum, data) => sum + data.length, 0)) {
    lowered = original.map((data) => ({ lower: data, origin: null }));
  } else {
    lowered = original.map(lowerWithOffsets);
    joined = lowered.map(({ lower }) => lower).join('');
  }
  const starts: number[] = [];
  let length = 0;
  for (const { lower } of lowered) {
    starts.push(length);
    length += lower.length;
  }
  const offsets = findOffsets(joined, query, limit);
  if (offsets.length === 0) return [];

  // Cut every match into the pieces that fall into single text nodes.
  const pieces: Piece[] = [];
  let node = 0;
  offsets.forEach((start, match) => {
    const end = start + query.length;
    while (starts[node] + lowered[node].lower.length <= start) node++;
    for (let n = node; n < nodes.length && starts[n] < end; n++) {
      const nodeStart = starts[n];
      const nodeLength = lowered[n].lower.length;
      const from = Math.max(start, nodeStart) - nodeStart;
      const to = Math.min(end, nodeStart + nodeLength) - nodeStart;
      if (to > from) {
        const { origin } = lowered[n];
        pieces.push({ node: n, from: originalOffset(origin, from, false), to: originalOffset(origin, to, true), match });
      }
    }
  });

  // Wrap from the last piece back, so that splitting a node never moves the
  // offsets of pieces still to be wrapped.
  const marks: HTMLElement[][] = offsets.map(() => []);
  for (let i = pieces.length - 1; i >= 0; i--) {
    const piece = pieces[i];
    const text = nodes[piece.node];
    const target = text.splitText(piece.from);
    target.splitText(piece.to - piece.from);
    const mark = document.createElement('mark');
    mark.className = HIT_CLASS;
    target.replaceWith(mark);
    mark.append(target);
    marks[piece.match].unshift(mark);
  }
  return marks;
}

/** Removes every highlight mark, putting its text back and joining the text around it. */
export function clearMarks(root: HTMLElement): void {
  const parents = new Set<Node>();
  for (const mark of root.querySelectorAll(`mark.${HIT_CLASS}`)) {
    const parent = mark.parentNode;
    if (!parent) continue;
    mark.replaceWith(...mark.childNodes);
    parents.add(parent);
  }
  for (const parent of parents) parent.normalize();
}

/** Opens every closed `details` around an element, up to `root`. */
export function openEnclosingDetails(element: Element, root: HTMLElement): void {
  for (let node = element.parentElement; node && node !== root; node = node.parentElement) {
    if (node.tagName === 'DETAILS' && !(node as HTMLDetailsElement).open) (node as HTMLDetailsElement).open = true;
  }
}

/** The count shown for the current match: "{i} / {n}", with "+" when the limit was reached. */
export function countText(index: number, total: number, query: string): string {
  if (query === '') return '输入关键词';
  if (total === 0) return '无匹配';
  const shown = `${total}${total === MATCH_LIMIT ? '+' : ''}`;
  return index < 0 ? `${shown} 处匹配` : `${index + 1} / ${shown}`;
}
