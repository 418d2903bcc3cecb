import { describe, expect, it } from 'vitest';
import {
  dragOutline,
  dragRatio,
  drawnOutlineWidth,
  parseStoredNumber,
  resizerKey,
  type ResizerKind,
} from '../../src/editor/layout-rules';

describe('resizer keys', () => {
  it.each([
    // kind, stacked, key, value, result
    ['outline', false, 'ArrowLeft', 224, 208],
    ['outline', false, 'ArrowRight', 224, 240],
    ['outline', false, 'ArrowLeft', 170, 160],
    ['outline', false, 'ArrowRight', 372, 380],
    ['outline', false, 'Home', 300, 224],
    ['outline', false, 'ArrowUp', 224, null],
    ['outline', false, 'End', 224, null],
    ['editor', false, 'ArrowLeft', 0.45, 0.425],
    ['editor', false, 'ArrowRight', 0.45, 0.475],
    ['editor', false, 'ArrowLeft', 0.25, 0.25],
    ['editor', false, 'ArrowRight', 0.75, 0.75],
    ['editor', false, 'ArrowUp', 0.45, null],
    ['editor', false, 'Home', 0.7, 0.45],
    ['editor', true, 'ArrowUp', 0.45, 0.425],
    ['editor', true, 'ArrowDown', 0.45, 0.475],
    ['editor', true, 'ArrowLeft', 0.45, null],
    ['editor', true, 'Home', 0.3, 0.45],
    ['editor', false, 'Enter', 0.45, null],
  ] as Array<[ResizerKind, boolean, string, number, number | null]>)(
    '%s resizer (stacked %s): %s from %s gives %s',
    (kind, stacked, key, value, expected) => {
      expect(resizerKey(kind, stacked, key, value)).toBe(expected);
    },
  );

  it('adds steps up to the values they name', () => {
    let ratio = 0.45;
    for (let i = 0; i < 4; i++) ratio = resizerKey('editor', false, 'ArrowRight', ratio)!;
    expect(ratio).toBe(0.55);
  });
});

describe('dragging', () => {
  it('stops the outline where the reading area would get narrower than 320 pixels', () => {
    expect(dragOutline(224, 100, 1000)).toBe(324);
    expect(dragOutline(224, 300, 1000)).toBe(380);
    expect(dragOutline(224, 300, 600)).toBe(280);
    expect(dragOutline(224, -200, 1000)).toBe(160);
    expect(dragOutline(224, 0, 400)).toBe(160);
  });

  it('moves the editor ratio by the share of the workspace and clamps it', () => {
    expect(dragRatio(0.45, 100, 1000)).toBe(0.55);
    expect(dragRatio(0.45, -1000, 1000)).toBe(0.25);
    expect(dragRatio(0.45, 1000, 1000)).toBe(0.75);
    expect(dragRatio(0.45, 0.1, 0)).toBe(0.55);
  });

  it('draws the outline narrower in a narrow workspace, never below 160', () => {
    expect(drawnOutlineWidth(300, 1200)).toBe(300);
    expect(drawnOutlineWidth(300, 560)).toBe(240);
    expect(drawnOutlineWidth(300, 300)).toBe(160);
  });
});

describe('stored sizes', () => {
  it.each([
    [null, 224],
    ['', 224],
    ['abc', 224],
    ['Infinity', 224],
    ['300', 300],
    ['100', 160],
    ['9000', 380],
    ['250.5', 250.5],
  ] as Array<[string | null, number]>)('outline width %j reads as %s', (stored, expected) => {
    expect(parseStoredNumber(stored, 224, 160, 380)).toBe(expected);
  });
});
