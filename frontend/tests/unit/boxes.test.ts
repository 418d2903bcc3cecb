// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { ASLEEP_CLASS, BOX_CLASS, insertBoxes, joinBoxes, packIntoBoxes, removeArticleNodes, replaceArticleNodes } from '../../src/render/boxes';
import type { Segment } from '../../src/render/segments';

/**
 * A rendered piece of `count` segments, each a marker and a paragraph named
 * `${name}${i}` with a line break after it, and its segments (only what
 * packing reads of them: the marker and where its source begins).
 */
function piece(name: string, count: number): { fragment: DocumentFragment; segments: Segment[] } {
  const fragment = document.createDocumentFragment();
  const segments: Segment[] = [];
  for (let i = 0; i < count; i++) {
    const marker = document.createElement('span');
    marker.className = 'source-position';
    const block = document.createElement('p');
    block.textContent = `${name}${i}`;
    fragment.append(marker, block, '\n');
    segments.push({ marker, start: i * 40 } as Segment);
  }
  return { fragment, segments };
}

/** An article of the boxes of a piece. */
function article(name: string, count: number): { container: HTMLElement; segments: Segment[] } {
  const container = document.createElement('article');
  const { fragment, segments } = piece(name, count);
  container.append(packIntoBoxes(fragment, segments, count * 40));
  return { container, segments };
}

const words = (container: Element) => [...container.querySelectorAll('p')].map((p) => p.textContent);
const boxSizes = (container: Element) => [...container.children].map((box) => box.childNodes.length);

/** What every article's boxes are: all children boxes, none empty, each after the first beginning with a marker. */
function expectSoundBoxes(container: Element): void {
  for (const [i, box] of [...container.childNodes].entries()) {
    expect(box instanceof Element && box.classList.contains(BOX_CLASS)).toBe(true);
    expect(box.firstChild).not.toBeNull();
    if (i > 0) expect((box.firstChild as Element).className).toBe('source-position');
  }
}

describe("the article's boxes", () => {
  it('pack the nodes in order into boxes that begin at a segment and sleep until woken', () => {
    const { container } = article('a', 200);
    expect(words(container)).toEqual(Array.from({ length: 200 }, (_, i) => `a${i}`));
    // 160 nodes make a box: the next segment's marker begins another.
    expect(boxSizes(container)).toEqual([162, 162, 162, 114]);
    expect([...container.children].every((box) => box.classList.contains(ASLEEP_CLASS))).toBe(true);
    expect((container.firstElementChild as HTMLElement).style.getPropertyValue('--box-height')).toMatch(/^calc\(\d+ \* 1lh\)$/);
    expectSoundBoxes(container);
  });

  it('take out nodes across boxes, whole boxes at once, and keep the box asked to', () => {
    const { container, segments } = article('a', 200);
    // From the middle of the first box to the middle of the third.
    removeArticleNodes(container, segments[20].marker, segments[120].marker);
    expect(words(container)).toEqual([...Array.from({ length: 20 }, (_, i) => `a${i}`), ...Array.from({ length: 80 }, (_, i) => `a${i + 120}`)]);
    expect(container.children).toHaveLength(3);
    // To the end, keeping the first box even when it is emptied.
    const first = container.firstElementChild;
    removeArticleNodes(container, segments[0].marker, null, first);
    expect(words(container)).toEqual([]);
    expect([...container.children]).toEqual([first]);
  });

  it('put new boxes before the box of a node, cutting that box in two where the node is not its first', () => {
    const { container, segments } = article('a', 200);
    container.children[1].classList.remove(ASLEEP_CLASS);
    const fresh = piece('b', 3);
    insertBoxes(container, packIntoBoxes(fresh.fragment, fresh.segments, 120), segments[60].marker);
    const expected = [...Array.from({ length: 60 }, (_, i) => `a${i}`), 'b0', 'b1', 'b2', ...Array.from({ length: 140 }, (_, i) => `a${i + 60}`)];
    expect(words(container)).toEqual(expected);
    // The awake box was cut in two, and both halves are awake.
    expect([...container.children].map((box) => box.classList.contains(ASLEEP_CLASS))).toEqual([true, false, true, false, true, true]);
    expectSoundBoxes(container);
  });

  it('replace nodes with a few blocks in the box, and with many in boxes of their own that keep the order and the sleep of the box they split', () => {
    for (const count of [2, 100]) {
      const { container, segments } = article('a', 200);
      container.children[1].classList.remove(ASLEEP_CLASS);
      const fresh = piece('b', count);
      replaceArticleNodes(container, segments[90].marker, segments[95].marker, fresh.fragment, fresh.segments, count * 40);
      const expected = [...Array.from({ length: 90 }, (_, i) => `a${i}`), ...Array.from({ length: count }, (_, i) => `b${i}`), ...Array.from({ length: 105 }, (_, i) => `a${i + 95}`)];
      expect(words(container)).toEqual(expected);
      expectSoundBoxes(container);
      // No block of the awake box went to sleep.
      const held = [...container.children].filter((box) => box.textContent!.includes('a96'));
      expect(held.every((box) => !box.classList.contains(ASLEEP_CLASS))).toBe(true);
      if (count === 2) expect(container.children).toHaveLength(4);
      else expect(container.children.length).toBeGreaterThan(4);
    }
  });

  it('unwrap for the print copy', () => {
    const { container } = article('a', 200);
    joinBoxes(container);
    expect(container.querySelector(`.${BOX_CLASS}`)).toBeNull();
    expect(words(container)).toHaveLength(200);
    expect(container.firstElementChild!.className).toBe('source-position');
  });
});
