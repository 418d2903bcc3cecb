// The comparison behind the tests of rendering in pieces, shared by the DOM
// test environment and the browser: real documents take random edits (seeded,
// so a failure names the document, seed and edit that reproduce it), and
// after each edit the article rendered in pieces must equal a whole render
// of the same text: its HTML (whichever boxes hold its blocks), source
// markers, heading ids and outline,
// footnotes and reading figures.
import { BOX_CLASS } from '../../src/render/boxes';
import { countArticle } from '../../src/render/current';
import { renderMarkdown, sourceMarkers, type RenderResult } from '../../src/render/pipeline';
import { rendering } from '../../src/render/jobs';
import { previewLead, renderInChunks, renderProgressively } from '../../src/render/progressive';
import { updateMarkdown } from '../../src/render/update';

/** A small seeded generator (mulberry32). */
export function generator(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n: number) => Math.floor(next() * n);
  const pick = <T>(list: readonly T[]): T => list[below(list.length)];
  return { next, below, pick };
}
type Random = ReturnType<typeof generator>;

const TYPED = ['a', 'b', 'Z', '文', '字', ' ', ' ', '\n', '#', '*', '_', '`', '[', ']', '(', ')', '<', '>', '|', '-', '$', '^', '!', '~', '\\', '&', ':', '1', '.'];
// Blocks that reach across the document: headings and their ids, fences,
// formulas, raw HTML left open, details, alerts, footnotes, link
// definitions, anchors and links to them, lists, tables.
const BLOCKS = [
  '\n\n## A heading\n\n',
  '\n\n## Installation\n\n',
  '\n\n```js\nconst x = 1;\n',
  '\n\n```\n',
  '\n\n$$\nx^2\n',
  '\n\n$$\n',
  '\n\n<div align="center">\n',
  '\n\n</div>\n\n',
  '<details><summary>More</summary>',
  '\n\n> [!NOTE]\n> Mind this.\n\n',
  'See[^1] too',
  '\n\n[^1]: The note.\n\n',
  '\n\n[ref]: https://example.invalid/\n\n',
  '[a link](#installation)',
  '<a id="installation"></a>',
  '<b>bold',
  '\n\n- item\n- item\n\n',
  '\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n',
  '\n\n---\n\n',
  '\n\n    indented code\n\n',
  '<!-- ',
  '\n\nSetext\n===\n\n',
];

/** One random edit, mostly where a user types: inside the text, away from its ends. */
export function edit(random: Random, text: string): string {
  const at = Math.min(text.length, Math.floor(text.length * (0.1 + 0.8 * random.next())));
  const roll = random.next();
  if (roll < 0.45) {
    let typed = '';
    for (let i = 0, n = 1 + random.below(4); i < n; i += 1) typed += random.pick(TYPED);
    return text.slice(0, at) + typed + text.slice(at);
  }
  if (roll < 0.65) return text.slice(0, at) + text.slice(at + 1 + random.below(12));
  if (roll < 0.75) {
    // A line break removed: two lines or blocks become one.
    const newline = text.indexOf('\n', at);
    return newline === -1 ? text : text.slice(0, newline) + text.slice(newline + 1);
  }
  return text.slice(0, at) + random.pick(BLOCKS) + text.slice(at);
}

interface Snapshot {
  html: string;
  /** What is wrong with the article's boxes. */
  boxes: string[];
  markers: [number, number][];
  result: Omit<RenderResult, 'headingsChanged'>;
}

/**
 * The article's HTML whichever boxes hold its blocks, with what is wrong
 * with its boxes: the boxes are layout only, and an article rendered in
 * pieces keeps boxes that a whole render would cut elsewhere. Every child of
 * the article is a box, no box is empty, and every box after the first
 * begins with a source marker.
 */
export function boxedContent(container: HTMLElement): { html: string; problems: string[] } {
  let html = '';
  const problems = new Set<string>();
  for (const box of container.children) {
    if (!box.classList.contains(BOX_CLASS)) problems.add(`a ${box.localName} stands outside the boxes`);
    if (box.firstChild === null) problems.add('a box is empty');
    else if (box !== container.firstChild && !(box.firstChild as Element).classList?.contains('source-position')) problems.add('a box begins without a marker');
    html += box.innerHTML;
  }
  if (container.childNodes.length !== container.children.length) problems.add('text stands outside the boxes');
  return { html, problems: [...problems] };
}

function snapshot(container: HTMLElement, result: RenderResult): Snapshot {
  const order = new Map<Element, number>();
  container.querySelectorAll('span.source-position').forEach((element, i) => order.set(element, i));
  const { headings, unclosed, characters } = result;
  const { html, problems } = boxedContent(container);
  return {
    html,
    boxes: problems,
    // Each marker's source offset and where its element stands among the article's markers.
    markers: sourceMarkers(container).map((marker) => [marker.offset, order.get(marker.element) ?? -1]),
    result: { headings, unclosed, characters },
  };
}

function difference(got: string, want: string): string {
  let at = 0;
  while (at < got.length && got[at] === want[at]) at += 1;
  return `at ${at}: got ${JSON.stringify(got.slice(Math.max(0, at - 60), at + 60))}, want ${JSON.stringify(want.slice(Math.max(0, at - 60), at + 60))}`;
}

export interface EditedDocument {
  name: string;
  text: string;
  seed: number;
}

export interface EditReport {
  failures: string[];
  edits: number;
  pieces: number;
}

/** Edits each document `edits` times and compares every render in pieces with a whole render. */
export function checkEdits(documents: readonly EditedDocument[], edits: number): EditReport {
  const report: EditReport = { failures: [], edits: 0, pieces: 0 };
  const assetBase = 'localasset:/TOKEN/';
  for (const { name, text: original, seed } of documents) {
    const random = generator(seed);
    let text = original;
    withArticles((live, fresh) => {
      let previous = renderMarkdown(text, live, assetBase).headings;
      for (let e = 0; e < edits; e += 1) {
        text = edit(random, text);
        const context = `${name}, seed ${seed}, edit ${e}`;
        const updated = updateMarkdown(text, live, assetBase);
        const whole = renderMarkdown(text, fresh, assetBase);
        const problems = compare(live, updated, fresh, whole);
        if (whole.characters !== countArticle(fresh)) problems.push('the whole render miscounts its article');
        // The outline is rebuilt only when a render says the headings changed.
        if (!updated.headingsChanged && JSON.stringify(updated.headings) !== JSON.stringify(previous)) problems.push('headings changed unannounced');
        previous = updated.headings;
        report.edits += 1;
        if (updated.kind === 'piece') report.pieces += 1;
        if (problems.length > 0) {
          report.failures.push(`${context}: ${problems.join('; ')}`);
          // The live article is what a whole render gives again, so that the next edits are still compared.
          renderMarkdown(text, live, assetBase);
        }
      }
    });
  }
  return report;
}

/**
 * Runs `check` with two articles in the document, one rendered the way under
 * test and one rendered whole, and takes them away when it ends (when its
 * promise settles, for a check that waits).
 */
function withArticles<T>(check: (live: HTMLElement, fresh: HTMLElement) => T): T {
  const live = document.createElement('article');
  const fresh = document.createElement('article');
  document.body.append(live, fresh);
  const remove = () => {
    live.remove();
    fresh.remove();
  };
  let result: T;
  try {
    result = check(live, fresh);
  } catch (error) {
    remove();
    throw error;
  }
  if (result instanceof Promise) return result.finally(remove) as T;
  remove();
  return result;
}

/** Compares two renders of the same text; the problems found, if any. */
function compare(live: HTMLElement, got: RenderResult, fresh: HTMLElement, whole: RenderResult): string[] {
  const a = snapshot(live, got);
  const b = snapshot(fresh, whole);
  const problems: string[] = [];
  if (a.html !== b.html) problems.push(`HTML differs ${difference(a.html, b.html)}`);
  for (const problem of [...a.boxes, ...b.boxes]) problems.push(problem);
  if (JSON.stringify(a.markers) !== JSON.stringify(b.markers)) problems.push('source markers differ');
  if (JSON.stringify(a.result) !== JSON.stringify(b.result)) {
    problems.push(`result differs: got ${JSON.stringify(a.result).slice(0, 300)}, want ${JSON.stringify(b.result).slice(0, 300)}`);
  }
  return problems;
}

export interface ChunkReport {
  failures: string[];
  renders: number;
  /** How many chunks the renders were put in place in, all told. */
  chunks: number;
}

/**
 * Renders each document, and then `edits` random edits of it, progressively
 * in chunks of random sizes (seeded), each into the article that holds the
 * render before it, and compares every complete article with a whole render.
 * Typing would render most of these edits in part; here each is rendered
 * progressively, as a long document's edit is when it cannot be.
 */
export function checkChunks(documents: readonly EditedDocument[], edits: number): ChunkReport {
  const report: ChunkReport = { failures: [], renders: 0, chunks: 0 };
  const assetBase = 'localasset:/TOKEN/';
  for (const { name, text: original, seed } of documents) {
    const random = generator(seed);
    let text = original;
    withArticles((live, fresh) => {
      for (let e = 0; e <= edits; e += 1) {
        if (e > 0) text = edit(random, text);
        // Small chunks, so that a document of a few thousand characters comes in many of them.
        // Each chunk joins the article at once.
        // A table of more than a few rows joins the article a few rows at a time.
        const sizes = { first: 1 + random.below(1500), next: () => 1 + random.below(2500), join: 0, rows: 1 + random.below(4) };
        let chunks = 0;
        // The first render of each document shows a preview of its start first, as a newly opened document does.
        const got = renderInChunks(text, live, assetBase, sizes, { progress: () => (chunks += 1) }, e === 0);
        const whole = renderMarkdown(text, fresh, assetBase);
        const problems = compare(live, got, fresh, whole);
        report.renders += 1;
        report.chunks += chunks;
        if (problems.length > 0) {
          report.failures.push(`${name}, seed ${seed}, edit ${e}, ${chunks} chunks: ${problems.join('; ')}`);
          renderMarkdown(text, live, assetBase);
        }
      }
    });
  }
  return report;
}

/**
 * Renders `text` progressively with a step that throws: the render must end
 * there, say so once and never complete, and leave the article free, so
 * that the next render of `text` (which an edit waiting for the first one
 * would start) completes as a whole render.
 */
export async function checkFailed(text: string): Promise<string[]> {
  const assetBase = 'localasset:/TOKEN/';
  return withArticles(async (live, fresh) => {
    const problems: string[] = [];
    const said: string[] = [];
    const broken = () => {
      throw new Error('broken step');
    };
    try {
      renderProgressively(text, live, assetBase, broken, { failed: () => said.push('failed'), done: () => said.push('done') });
      problems.push('the broken render did not pass its error on');
    } catch (error) {
      if (!(error instanceof Error) || error.message !== 'broken step') problems.push(`the broken render threw ${String(error)}`);
    }
    if (rendering(live)) problems.push('the broken render still holds the article');
    const got = await new Promise<RenderResult>((resolve) => renderProgressively(text, live, assetBase, undefined, { done: resolve }));
    problems.push(...compare(live, got, fresh, renderMarkdown(text, fresh, assetBase)));
    if (said.join() !== 'failed') problems.push(`the broken render said: ${said.join() || 'nothing'}`);
    return problems;
  });
}

/**
 * Renders `first` progressively, and after its first slice `second` into the
 * same article: the complete article must be a whole render of `second`, and
 * the first render must never complete.
 */
export async function checkCancelled(first: string, second: string): Promise<string[]> {
  const assetBase = 'localasset:/TOKEN/';
  return withArticles(async (live, fresh) => {
    let firstDone = false;
    let firstShown = false;
    renderProgressively(first, live, assetBase, undefined, { firstScreen: () => (firstShown = true), done: () => (firstDone = true) });
    await new Promise((resolve) => setTimeout(resolve, 0));
    const got = await new Promise<RenderResult>((resolve) => renderProgressively(second, live, assetBase, undefined, { done: resolve }));
    const problems = compare(live, got, fresh, renderMarkdown(second, fresh, assetBase));
    await new Promise((resolve) => setTimeout(resolve, 200));
    if (!firstShown) problems.push('the first render showed nothing before it was cancelled');
    if (firstDone) problems.push('the cancelled render completed');
    return problems;
  });
}

/**
 * Shows the first screen of `lead` (the start of a long text that reached
 * the page ahead of the rest), lets `between` do what it does to the
 * article, and then renders `text` progressively: the complete article must
 * be a whole render of `text`, whether the render took the first screen
 * over (as its own first screen, when `takenOver`) or started afresh.
 */
export async function checkLead(
  lead: string,
  text: string,
  between: 'nothing' | 'a render of another text',
  takenOver: boolean,
): Promise<string[]> {
  const assetBase = 'localasset:/TOKEN/';
  return withArticles(async (live, fresh) => {
    const problems: string[] = [];
    renderMarkdown('# An earlier document\n\nIts text.\n', live, assetBase);
    const led = previewLead(lead, live, assetBase, undefined);
    if (led === null) problems.push('the leading piece showed nothing');
    if (live.textContent?.includes('An earlier document')) problems.push('the earlier document is still shown');
    if (between === 'a render of another text') renderMarkdown('# Typed meanwhile\n\nMore text.\n', live, assetBase);
    const screens: RenderResult[] = [];
    const got = await new Promise<RenderResult>((resolve) =>
      renderProgressively(text, live, assetBase, undefined, { firstScreen: (shown) => screens.push(shown), done: resolve }),
    );
    problems.push(...compare(live, got, fresh, renderMarkdown(text, fresh, assetBase)));
    if (screens.length !== 1) problems.push(`${screens.length} first screens`);
    else if ((screens[0] === led) !== takenOver) problems.push(takenOver ? 'the first screen was rendered again' : 'a first screen that no longer fits was taken over');
    return problems;
  });
}
