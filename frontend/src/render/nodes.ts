// Taking runs of blocks out of the article without a live range. WebKit
// keeps every Range object up to date on every change of the children of
// its boundary's node until the garbage collector takes it, and a range
// whose boundary is the article itself makes each later insertion or
// removal there walk the article's children: a few thousand leftover
// changes of a long document's article then cost minutes.

/** Removes the children of `parent` from `first` up to, not including, `end` (null: to the last one). */
export function removeChildren(parent: Node, first: Node | null, end: Node | null): void {
  for (let node = first; node !== null && node !== end; ) {
    const next: Node | null = node.nextSibling;
    parent.removeChild(node);
    node = next;
  }
}
