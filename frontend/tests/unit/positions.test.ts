// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { parsePositions, restoredOffset, withPosition, type Positions } from '../../src/reading/positions';

const entry = (updated: number, anchor = '') => ({ anchor, offset: 12, ratio: 0.5, updated });

describe('stored reading positions', () => {
  it.each([
    [null, {}],
    ['not json', {}],
    ['[1, 2]', {}],
    ['"text"', {}],
    ['null', {}],
    ['{"/a.md": {"anchor": "md-a", "offset": -4, "ratio": 0.25, "updated": 7}}', { '/a.md': { anchor: 'md-a', offset: -4, ratio: 0.25, updated: 7 } }],
    ['{"/a.md": {"anchor": 3}, "/b.md": "x"}', {}],
  ])('%j reads as %j', (stored, expected) => {
    expect(parsePositions(stored)).toEqual(expected);
  });

  it('keeps the 30 most recently updated, so the 31st document pushes out the oldest', () => {
    let positions: Positions = {};
    for (let index = 1; index <= 30; index += 1) positions = withPosition(positions, `/doc${index}.md`, entry(1000 + index));
    // The oldest document is read again: it becomes the newest.
    positions = withPosition(positions, '/doc1.md', entry(2000));
    positions = withPosition(positions, '/doc31.md', entry(2001));
    const paths = Object.keys(positions);
    expect(paths).toHaveLength(30);
    expect(paths[0]).toBe('/doc31.md');
    expect(paths).toContain('/doc1.md');
    expect(paths).not.toContain('/doc2.md');
  });

  it('restores by the anchor when it is present and by the share of the document when it is gone', () => {
    const stored = { anchor: 'md-part', offset: 30, ratio: 0.4, updated: 1 };
    // The anchor is 530 px below the top of the reading area, scrolled by 100.
    expect(restoredOffset(stored, 100, 530, 5000)).toBe(600);
    expect(restoredOffset(stored, 100, null, 5000)).toBe(2000);
    expect(restoredOffset({ ...stored, ratio: 7 }, 0, null, 5000)).toBe(5000);
  });
});
