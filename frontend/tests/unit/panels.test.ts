import { describe, expect, it } from 'vitest';
import { panelRight } from '../../src/reading/panels';
import { settingsTab, tabForKey } from '../../src/reading/settings';

describe('panel placement', () => {
  it.each([
    ['under its button', 1280, 260, 1100, 180],
    ['kept 12 px from the right edge', 1280, 260, 1278, 12],
    ['kept 12 px from the left edge', 400, 300, 60, 88],
    ['wider than the window', 300, 400, 200, 12],
  ])('%s', (_name, width, panel, anchorRight, right) => {
    expect(panelRight(width, panel, anchorRight)).toBe(right);
  });
});

describe('settings tabs', () => {
  it.each([
    ['ArrowDown', 0, 1],
    ['ArrowRight', 4, 0],
    ['ArrowUp', 0, 4],
    ['ArrowLeft', 2, 1],
    ['Home', 3, 0],
    ['End', 1, 4],
    ['Enter', 1, null],
    ['a', 1, null],
  ])('%s from tab %d goes to %s', (key, index, expected) => {
    expect(tabForKey(key, index, 5)).toBe(expected);
  });

  it('selects the appearance tab for a key it does not know', () => {
    expect(settingsTab('shortcuts')).toBe('shortcuts');
    expect(settingsTab('colours')).toBe('appearance');
    expect(settingsTab(undefined)).toBe('appearance');
  });
});
