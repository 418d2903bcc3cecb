// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OUTLINE_RUN, highestLevel, outlineDepth, rebuildOutline, filterOutline, markActiveHeading } from '../../src/reading/outline';
import { activeHeadingIndex } from '../../src/ui/progress';

const heading = (level: number, text: string) => ({ id: `md-${text.toLowerCase()}`, text, level });

function depths(): string[] {
  return [...document.querySelectorAll<HTMLElement>('#outline-items a')].map((link) => link.style.getPropertyValue('--depth'));
}

describe('the outline entries', () => {
  beforeEach(() => {
    document.body.innerHTML = `<span id="outline-count"></span><input id="outline-filter">
      <nav id="outline-items"></nav><p id="outline-no-results" hidden></p>`;
  });

  it.each([
    [[2, 3, 5], ['0', '1', '3']],
    [[1, 6], ['0', '3']],
    [[3, 2, 4], ['1', '0', '2']],
  ])('levels %j indent by %j steps', (levels, expected) => {
    rebuildOutline(levels.map((level, index) => heading(level, `H${index}`)));
    expect(depths()).toEqual(expected);
    expect(levels.map((level) => outlineDepth(level, Math.min(...levels))).map(String)).toEqual(expected);
  });

  it('links each entry to its heading by the encoded id', () => {
    rebuildOutline([{ id: 'md-你好世界', text: '你好，世界', level: 2 }]);
    const link = document.querySelector<HTMLAnchorElement>('#outline-items a')!;
    expect(link.getAttribute('href')).toBe(`#${encodeURIComponent('md-你好世界')}`);
    expect(link.dataset.heading).toBe('md-你好世界');
    expect(link.title).toBe('你好，世界');
    expect(document.getElementById('outline-count')!.textContent).toBe('1');
  });

  it('explains an outline without headings', () => {
    rebuildOutline([]);
    expect(document.querySelector('#outline-items .outline-empty')!.textContent).toBe('文档中暂无标题。使用 # 标题可生成目录。');
    expect(document.getElementById('outline-count')!.textContent).toBe('0');
  });

  it('filters case-insensitively and keeps the filter across rebuilds', () => {
    const filter = document.getElementById('outline-filter') as HTMLInputElement;
    filter.value = ' intro ';
    rebuildOutline([heading(2, 'Intro'), heading(2, 'Usage'), heading(3, 'Introduction')]);
    const visible = () => [...document.querySelectorAll<HTMLElement>('#outline-items a')].filter((link) => !link.hidden).map((link) => link.textContent);
    expect(visible()).toEqual(['Intro', 'Introduction']);
    filter.value = 'nothing';
    filterOutline();
    expect(visible()).toEqual([]);
    expect(document.getElementById('outline-no-results')!.hidden).toBe(false);
    filter.value = '';
    filterOutline();
    expect(document.getElementById('outline-no-results')!.hidden).toBe(true);
  });
});

describe('the active entry across a render', () => {
  beforeEach(() => {
    document.body.innerHTML = `<span id="outline-count"></span><input id="outline-filter">
      <nav id="outline-items"></nav><p id="outline-no-results" hidden></p><aside id="outline" hidden></aside>`;
  });

  const headings = [heading(2, 'A'), heading(2, 'B'), heading(2, 'C')];
  const marked = () =>
    [...document.querySelectorAll<HTMLElement>('#outline-items a')]
      .filter((link) => link.classList.contains('active') && link.getAttribute('aria-current') === 'location')
      .map((link) => link.dataset.heading);

  // The outline and the progress both follow the render notice; whichever
  // hears it first, the new entries end with the active one marked.
  it.each([
    ['the progress reports before the rebuild', ['md-b', 'rebuild'], ['md-b']],
    ['the progress reports after the rebuild', ['rebuild', 'md-b'], ['md-b']],
    ['a new active heading after the rebuild', ['md-a', 'rebuild', 'md-c'], ['md-c']],
    ['no active heading', ['rebuild'], []],
  ])('%s', (_case, steps, expected) => {
    rebuildOutline(headings);
    markActiveHeading(null);
    for (const step of steps) {
      if (step === 'rebuild') rebuildOutline(headings);
      else markActiveHeading(step);
    }
    expect(marked()).toEqual(expected);
  });
});

describe('a long outline', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = `<span id="outline-count"></span><input id="outline-filter">
      <nav id="outline-items"></nav><p id="outline-no-results" hidden></p><aside id="outline"></aside>`;
  });
  afterEach(() => vi.useRealTimers());

  const many = (count: number, prefix: string) => Array.from({ length: count }, (_, index) => heading(2, `${prefix}${index}`));
  const placed = () => [...document.querySelectorAll<HTMLElement>('#outline-items a')].map((link) => link.dataset.heading);

  it('is put in place a run per task, in order, while filtering and marking cover every entry', () => {
    const count = OUTLINE_RUN * 2 + 7;
    const filter = document.getElementById('outline-filter') as HTMLInputElement;
    filter.value = `x${count - 1}`;
    rebuildOutline(many(count, 'X'));
    expect(placed()).toHaveLength(OUTLINE_RUN);
    expect(document.getElementById('outline-count')!.textContent).toBe(String(count));
    // The last entry is not in place yet, but the filter and the active mark reached it.
    markActiveHeading(`md-x${count - 1}`);
    vi.runAllTimers();
    expect(placed()).toEqual(many(count, 'X').map((entry) => entry.id));
    const last = document.querySelector<HTMLElement>(`#outline-items a[data-heading="md-x${count - 1}"]`)!;
    expect(last.hidden).toBe(false);
    expect(last.classList.contains('active')).toBe(true);
    expect([...document.querySelectorAll<HTMLElement>('#outline-items a')].filter((link) => !link.hidden)).toHaveLength(1);
  });

  it('finds the highest level of more headings than a call can take as arguments', () => {
    const levels = Array.from({ length: 300_000 }, (_, index) => heading(index === 299_999 ? 1 : 3, `L${index}`));
    expect(highestLevel(levels)).toBe(1);
  });

  it('stops placing an outline that a new render replaced', () => {
    rebuildOutline(many(OUTLINE_RUN * 3, 'Old'));
    rebuildOutline(many(OUTLINE_RUN + 1, 'New'));
    vi.runAllTimers();
    expect(placed()).toEqual(many(OUTLINE_RUN + 1, 'New').map((entry) => entry.id));
  });
});

describe('the active heading', () => {
  it.each([
    ['none rendered', [], 0, 1000, -1],
    ['first by default, even below the line', [250, 900], 0, 1000, 0],
    ['last one within 100 px of the top', [-400, 100, 101], 500, 1000, 1],
    ['last one at the very end', [-900, -200, 300], 999, 1000, 2],
    ['the end rule needs a scrollable document', [-10, 300], 2, 3, 0],
  ] as const)('%s', (_name, tops, offset, greatest, expected) => {
    expect(activeHeadingIndex(tops, offset, greatest)).toBe(expected);
  });
});
