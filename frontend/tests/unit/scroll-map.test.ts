import { describe, expect, it } from 'vitest';
import { ScrollFollower, interpolate, mapPairs, type Pair, type ScrollPane } from '../../src/editor/scroll-map';

describe('interpolation', () => {
  const pairs: Pair[] = [
    [0, 0],
    [100, 400],
    [300, 500],
    [1000, 2000],
  ];

  it.each([
    ['no pairs', [], 50, 0],
    ['one pair', [[10, 20]], 50, 0],
    ['an exact hit on the first pair', pairs, 0, 0],
    ['an exact hit on a middle pair', pairs, 100, 400],
    ['an exact hit on the last pair', pairs, 1000, 2000],
    ['between two pairs', pairs, 200, 450],
    ['between the last two pairs', pairs, 650, 1250],
    ['below the first pair', [[10, 20], [20, 40]] as Pair[], 0, 20],
    ['beyond the last pair', pairs, 5000, 2000],
    ['a negative offset', pairs, -30, 0],
  ] as Array<[string, Pair[], number, number]>)('%s', (_name, map, offset, expected) => {
    expect(interpolate(map, offset)).toBeCloseTo(expected, 9);
  });

  it('finds the right interval among many pairs', () => {
    const many: Pair[] = Array.from({ length: 1001 }, (_, i) => [i * 10, i * 30]);
    for (const offset of [0, 5, 2501, 7777, 9999, 10000]) expect(interpolate(many, offset)).toBeCloseTo(offset * 3, 9);
  });

  it('takes a zero-length step without dividing by zero', () => {
    expect(interpolate([[0, 0], [0, 0]], 0)).toBe(0);
    expect(interpolate([[0, 0], [0, 500]], 10)).toBe(500);
  });
});

describe('building the map from measured blocks', () => {
  it('starts at (0, 0), ends at the two ends and keeps only forward pairs below them', () => {
    const measured: Pair[] = [
      [-20, 30], // clamped to 0 in the editor: not forward
      [50, 100],
      [50, 180], // editor does not move
      [80, 90], // preview goes back
      [120, 300],
      [900, 700], // beyond the editor's end: clamped to it, not below it
      [200, 5000], // beyond the preview's end
    ];
    expect(mapPairs(measured, 800, 1500)).toEqual([
      [0, 0],
      [50, 100],
      [120, 300],
      [800, 1500],
    ]);
  });

  it('maps a document without rendered blocks linearly between the ends', () => {
    const map = mapPairs([], 600, 2400);
    expect(map).toEqual([
      [0, 0],
      [600, 2400],
    ]);
    expect(interpolate(map, 150)).toBe(600);
  });
});

/** A pane whose offsets are whole pixels within 0 … end, as a browser's are. */
function pane(end: number): ScrollPane & { sets: number[] } {
  let top = 0;
  const sets: number[] = [];
  return {
    sets,
    get scrollTop() {
      return top;
    },
    set scrollTop(value: number) {
      sets.push(value);
      top = Math.round(Math.min(end, Math.max(0, value)));
    },
  };
}

describe('following and the echo guard', () => {
  const map: Pair[] = [
    [0, 0],
    [100, 1000],
    [200, 3000],
  ];

  function setup(enabled = true) {
    const editor = pane(200);
    const preview = pane(3000);
    let builds = 0;
    const follower = new ScrollFollower(
      { editor, preview },
      () => {
        builds++;
        return map;
      },
      () => enabled,
    );
    return { editor, preview, follower, builds: () => builds };
  }

  it('moves the preview once for an editor scroll and ignores the echo', () => {
    const { editor, preview, follower } = setup();
    editor.scrollTop = 150;
    follower.follow('editor');
    expect(preview.scrollTop).toBe(2000);
    // The preview's own scroll event for that move does not move the editor back.
    editor.sets.length = 0;
    follower.follow('preview');
    expect(editor.sets).toEqual([]);
  });

  it('treats offsets within 2 pixels of the set value as the echo, and further ones as the user', () => {
    const { editor, preview, follower } = setup();
    editor.scrollTop = 150;
    follower.follow('editor');
    preview.scrollTop = 2002;
    editor.sets.length = 0;
    follower.follow('preview');
    expect(editor.sets).toEqual([]);

    preview.scrollTop = 2500;
    follower.follow('preview');
    expect(editor.scrollTop).toBe(175);
  });

  it('maps the end of the preview to the end of the editor', () => {
    const { editor, preview, follower } = setup();
    preview.scrollTop = 3000;
    follower.follow('preview');
    expect(editor.scrollTop).toBe(200);
  });

  it('remembers the offset the target took, not the one asked for', () => {
    const editor = pane(200);
    const preview = pane(1200); // shorter than the map says
    const follower = new ScrollFollower({ editor, preview }, () => map, () => true);
    editor.scrollTop = 200;
    follower.follow('editor');
    expect(preview.scrollTop).toBe(1200);
    editor.sets.length = 0;
    follower.follow('preview');
    expect(editor.sets).toEqual([]);
  });

  it('does nothing while switched off, and forgets the guards when asked', () => {
    const off = setup(false);
    off.editor.scrollTop = 150;
    off.follower.follow('editor');
    expect(off.preview.sets).toEqual([]);
    expect(off.builds()).toBe(0);

    const { editor, follower } = setup();
    editor.scrollTop = 150;
    follower.follow('editor');
    follower.clearGuards();
    follower.follow('preview');
    expect(editor.scrollTop).toBe(150);
    expect(editor.sets.length).toBe(2);
  });
});
