// Heading ids. Every render has its own slugger so that ids are stable for
// the same text: the first heading with a base id gets the base, later ones
// count on from "-2", and an id already given in the render, to a heading or
// to an anchor of the document, is never reused.

const NOT_ID_CHARACTER = /[^\p{L}\p{N}_-]/gu;

export const UNTITLED_HEADING = '未命名章节';

/** The base id of a heading text. */
export function slugBase(text: string): string {
  const slug = text.toLowerCase().trim().replace(/\s+/g, '-').replace(NOT_ID_CHARACTER, '');
  return 'md-' + (slug || 'section');
}

export class Slugger {
  private readonly given: Set<string>;
  private readonly counts = new Map<string, number>();

  /** `taken`: ids other elements of the render hold already, which no heading may get. */
  constructor(taken: Iterable<string> = []) {
    this.given = new Set(taken);
  }

  slug(text: string): string {
    const base = slugBase(text);
    let count = this.counts.get(base) ?? 0;
    let candidate = count === 0 ? base : `${base}-${count + 1}`;
    while (this.given.has(candidate)) {
      count += 1;
      candidate = `${base}-${count + 1}`;
    }
    this.counts.set(base, count + 1);
    this.given.add(candidate);
    return candidate;
  }
}
