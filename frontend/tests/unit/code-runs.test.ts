// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { BLOCK_HIGHLIGHT_LIMIT, enhanceCodeBlocks } from '../../src/blocks/code';
import { codeRuns, RUN_CLASS, RUN_LINES } from '../../src/blocks/code-runs';

describe('runs of a long code block', () => {
  const numbered = (count: number, width = 1) => Array.from({ length: count }, (_, i) => `${i}`.padEnd(width, 'x')).join('\n');

  it.each([
    ['an empty block', '', 3, 100, ['']],
    ['fewer lines than a run', 'a\nb', 3, 100, ['a\nb']],
    ['a cut every three lines', 'a\nb\nc\nd\ne\nf\ng', 3, 100, ['a\nb\nc\n', 'd\ne\nf\n', 'g']],
    ['a final newline, with no empty run after it', 'a\nb\nc\n', 3, 100, ['a\nb\nc\n']],
    ['a cut at the line end that reaches the characters', 'aaaa\nbb\ncc\ndd', 10, 6, ['aaaa\nbb\n', 'cc\ndd']],
    ['one line longer than a run, whole', 'x'.repeat(20) + '\ny', 10, 6, ['x'.repeat(20) + '\n', 'y']],
  ])('%s', (_, text, lines, characters, runs) => {
    expect(codeRuns(text, lines, characters)).toEqual(runs);
  });

  it('keeps the text of a real-sized block and bounds every run', () => {
    const text = numbered(5000, 40);
    const runs = codeRuns(text);
    expect(runs.join('')).toBe(text);
    for (const run of runs.slice(0, -1)) {
      expect(run.endsWith('\n')).toBe(true);
      expect(run.split('\n').length - 1).toBeLessThanOrEqual(RUN_LINES);
    }
  });

  it('splits only a block too long to highlight, keeping its text and giving each run its lines', () => {
    const root = document.createElement('div');
    const long = numbered(Math.ceil(BLOCK_HIGHLIGHT_LIMIT / 10) + 1, 9);
    root.innerHTML = `<pre><code class="language-js"></code></pre><pre><code class="language-js">${numbered(500)}</code></pre>`;
    root.querySelector('code')!.textContent = long;
    enhanceCodeBlocks(root, root, 0);
    const [first, second] = root.querySelectorAll('code');
    expect(first.textContent).toBe(long);
    const runs = [...first.children] as HTMLElement[];
    expect(runs.length).toBe(Math.ceil(long.split('\n').length / RUN_LINES));
    expect(runs.every((run) => run.classList.contains(RUN_CLASS))).toBe(true);
    expect(runs[0].style.getPropertyValue('--run-lines')).toBe(String(RUN_LINES));
    expect(runs.at(-1)!.style.getPropertyValue('--run-lines')).toBe(String(long.split('\n').length % RUN_LINES || RUN_LINES));
    expect(second.children.length).toBe(0);
  });
});
