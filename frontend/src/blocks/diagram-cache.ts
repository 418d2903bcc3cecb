// Drawn diagrams by Mermaid theme and source, so that re-rendering while
// typing or switching back to a theme does not draw an unchanged diagram
// again. Bounded by entry count and total size; the oldest entry goes first
// and reading does not refresh an entry.

export const CACHE_ENTRIES = 30;
export const CACHE_CHARACTERS = 3_000_000;
export const CACHE_ENTRY_LIMIT = 1_000_000;

export class DiagramCache {
  private readonly entries = new Map<string, string>();
  private characters = 0;

  static key(theme: string, source: string): string {
    return `${theme}\n${source}`;
  }

  get(key: string): string | undefined {
    return this.entries.get(key);
  }

  get size(): number {
    return this.entries.size;
  }

  get totalCharacters(): number {
    return this.characters;
  }

  set(key: string, svg: string): void {
    if (svg.length > CACHE_ENTRY_LIMIT) return;
    const previous = this.entries.get(key);
    if (previous !== undefined) {
      this.entries.delete(key);
      this.characters -= previous.length;
    }
    while (this.entries.size > 0 && (this.entries.size >= CACHE_ENTRIES || this.characters + svg.length > CACHE_CHARACTERS)) {
      const [oldestKey, oldest] = this.entries.entries().next().value as [string, string];
      this.entries.delete(oldestKey);
      this.characters -= oldest.length;
    }
    this.entries.set(key, svg);
    this.characters += svg.length;
  }
}
