// Performance marks and measures of one render, for the benchmark and for
// anyone profiling the page. Marks are cleared before and after each render;
// measures are replaced.

export const RENDER_MARKS = [
  'ombrel-render-start',
  'ombrel-lex',
  'ombrel-html',
  'ombrel-sanitize',
  'ombrel-render-dom',
  'ombrel-render-done',
] as const;

export type RenderMark = (typeof RENDER_MARKS)[number];

const MEASURES: ReadonlyArray<[name: string, end: RenderMark]> = [
  ['ombrel-lex', 'ombrel-lex'],
  ['ombrel-html', 'ombrel-html'],
  ['ombrel-sanitize', 'ombrel-sanitize'],
  ['ombrel-markdown', 'ombrel-render-done'],
  ['ombrel-parse-dom', 'ombrel-render-dom'],
];

function clearMarks(): void {
  for (const name of RENDER_MARKS) performance.clearMarks(name);
}

export function beginRender(): void {
  clearMarks();
  performance.mark('ombrel-render-start');
}

export function mark(name: RenderMark): void {
  performance.mark(name);
}

export function finishRender(): void {
  performance.mark('ombrel-render-done');
  for (const [name, end] of MEASURES) {
    performance.clearMeasures(name);
    try {
      performance.measure(name, 'ombrel-render-start', end);
    } catch {
      // A mark missing because a render failed midway measures nothing.
    }
  }
  clearMarks();
}
