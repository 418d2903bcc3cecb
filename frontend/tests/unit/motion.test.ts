import { afterEach, describe, expect, it, vi } from 'vitest';
import { prefersReducedMotion } from '../../src/ui/motion';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the wish for less motion', () => {
  it.each([
    ['a page without media queries', undefined, false],
    ['a system that asks for less motion', true, true],
    ['a system that does not', false, false],
  ])('%s: %s', (_case, matches, expected) => {
    const asked: string[] = [];
    if (matches !== undefined) {
      vi.stubGlobal('matchMedia', (query: string) => {
        asked.push(query);
        return { matches: query === '(prefers-reduced-motion: reduce)' && matches };
      });
    }
    expect(prefersReducedMotion()).toBe(expected);
    expect(asked).toEqual(matches === undefined ? [] : ['(prefers-reduced-motion: reduce)']);
  });
});
