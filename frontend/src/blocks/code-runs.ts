// Long code blocks cut into runs of lines. A code block too long to be
// highlighted would otherwise be laid out whole, every line shaped, before
// the first screen of a document that holds it can show (seconds for a few
// megabytes). Each run is a block box that the engine lays out only when it
// comes near the view, sized until then by its count of lines; the block's
// text, and so what find, copying, counting and printing read, is the same.

export const RUN_CLASS = 'code-run';
/** The most lines in one run: laying one out as it scrolls into view stays well within a frame. */
export const RUN_LINES = 300;
/** The most characters in one run, so that a run of very long lines stays cheap too. */
export const RUN_CHARACTERS = 32 * 1024;

/**
 * The runs of `text`: every run but the last ends with its line's newline,
 * and a run is cut at the first line end at which it holds `lines` lines or
 * `characters` characters. A single line longer than that stays whole.
 */
export function codeRuns(text: string, lines = RUN_LINES, characters = RUN_CHARACTERS): string[] {
  const runs: string[] = [];
  let start = 0;
  let count = 0;
  for (let end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', end + 1)) {
    count++;
    if (count >= lines || end + 1 - start >= characters) {
      runs.push(text.slice(start, end + 1));
      start = end + 1;
      count = 0;
    }
  }
  if (start < text.length || runs.length === 0) runs.push(text.slice(start));
  return runs;
}

/** The number of lines a run shows: its trailing newline ends its last line rather than beginning another. */
function shownLines(run: string): number {
  let lines = 1;
  for (let at = run.indexOf('\n'); at >= 0 && at < run.length - 1; at = run.indexOf('\n', at + 1)) lines++;
  return lines;
}

/** Puts the text of `code` into runs, when there is more than one; `text` is its text, already read. */
export function splitIntoRuns(code: HTMLElement, text: string): void {
  const runs = codeRuns(text);
  if (runs.length < 2) return;
  const spans = runs.map((run) => {
    const span = document.createElement('span');
    span.className = RUN_CLASS;
    span.style.setProperty('--run-lines', String(shownLines(run)));
    span.textContent = run;
    return span;
  });
  code.replaceChildren(...spans);
}

/**
 * Lays out the run around `element` for good, so that it can be scrolled to:
 * the engine does not place what a run not yet laid out holds.
 */
export function openEnclosingRun(element: Element): void {
  element.closest(`.${RUN_CLASS}`)?.classList.add('code-run-open');
}
