// Renders a long document in steps, so that its first screen appears soon and
// the page stays responsive while the rest follows.
//
// The text is lexed whole, as a whole render lexes it, but a piece at a time
// between yields; the tokens are then written, sanitised and put in place a
// few top-level blocks at a time, each run of blocks ("chunk") beginning with
// a block's source marker. A chunk is sanitised with a probe after it that
// must stand last and directly in the tree: then nothing the chunk's raw HTML
// opened reaches past it, and the next chunk begins where a whole render's
// HTML parser would be between blocks. A chunk that fails the probe grows to
// the next blocks. The chunks' segments together are the segments of a whole
// render; what depends on the whole document (heading ids, in-document links)
// is settled when the last chunk is in, and only then is the document index
// kept for the renders of later edits.
//
// A render runs in slices of bounded time on timers; a newer render of the
// same container cancels it.

import { enhanceCodeBlocks, RENDER_HIGHLIGHT_BUDGET, setHighlighted, type CodeEntry } from '../blocks/code';
import { typesetMath, formulasIn } from '../blocks/katex';
import { mermaidBlocks, prepareDiagrams, queueDiagrams, type PendingDiagram } from '../blocks/mermaid';
import type { Token, Tokens } from 'marked';
import { splitFrontMatter } from './frontmatter';
import { leadingPieceEnd, lexInSteps } from './markdown';
import { beginRender, finishRender, mark } from './perf';
import {
  allOf,
  renderMarkdown,
  clearDocumentIndex,
  documentIndex,
  headingEntries,
  headingList,
  htmlWithMarkers,
  markerForm,
  probeClass,
  scanTokens,
  keepWholeIndex,
  setPartialMarkers,
  withMarkers,
  type Decorate,
  type RenderResult,
  type ScannedTokens,
} from './pipeline';
import { anchorIdsOf, frontMatterBox, idMap, markLeadBlock, numberHeadings, postprocessLocal, resolveLinks, type SourceMarker } from './postprocess';
import { rewriteHtmlTokens } from './raw-html';
import { sanitizeToFragment } from './sanitize';
import { articleCount, countedText, cutIntoSegments, type CountedText, type Segment } from './segments';
import { cancelJob, endJob, startJob, type RenderJob } from './jobs';
import { Slugger } from './slug';
import { firstArticleNode, insertBoxes, packIntoBoxes, removeArticleNodes } from './boxes';
import { appendHeldRows, holdBackRows, leadingRows, writeRows, writesRowsApart, type HeldRows, type UnwrittenRows } from './table-rows';
import { commonPrefix, commonSuffix, FORM_OR_FRAMESET } from './update';

/** Texts longer than this are rendered progressively; shorter ones whole, at once. */
export const PROGRESSIVE_LENGTH = 96 * 1024;

/** A slice of work ends before it would pass this many milliseconds. */
const SLICE_MS = 40;
/** The work one chunk is sized for, leaving the rest of a slice to style and layout. */
const CHUNK_MS = 24;
/** The source characters of the first chunk: a few screens of text. */
const FIRST_CHUNK = 12 * 1024;
const MIN_CHUNK = 4 * 1024;
const MAX_CHUNK = 256 * 1024;
/** How often, at least, the chunks rendered meanwhile join the article. */
const JOIN_MS = 200;
/**
 * A join lays out the article, which takes longer as it grows: the next
 * one waits this many times as long as the last one's layout took, so that
 * laying out stays a small share of the render.
 */
const JOIN_SPACING = 3;
/** The blocks that wait at most before they join: laying out new blocks costs about 0.3 ms each. */
const JOIN_BLOCKS = 1500;
/** Top-level tokens looked at between two yields while the raw HTML is scanned. */
const SCAN_STEP = 512;
/** The rows of a long table laid out in one step: about 0.25 s. */
const TABLE_ROWS = 1000;
/** A long table's rows are written and sanitised this many times as often as they are laid out: about 0.1 ms a row. */
const ROW_BATCHES = 4;

/** How big the chunks are: the first, and each next one from the last one's size and time. */
export interface ChunkSizes {
  first: number;
  next(characters: number, milliseconds: number): number;
  /** How often, at least, the chunks rendered meanwhile join the article, in milliseconds. */
  join: number;
  /** The most rows of a table that join the article in one step (see `holdBackRows`). */
  rows: number;
}

const TIMED: ChunkSizes = {
  first: FIRST_CHUNK,
  join: JOIN_MS,
  rows: TABLE_ROWS,
  next(characters, milliseconds) {
    const fitting = (characters * CHUNK_MS) / Math.max(1, milliseconds);
    return Math.round(Math.min(MAX_CHUNK, characters * 2, Math.max(MIN_CHUNK, fitting)));
  },
};

/** What the caller hears of a progressive render. */
export interface ProgressHooks {
  /** The first chunk is in place: the headings and count of what is rendered so far. */
  firstScreen?(partial: RenderResult): void;
  /** The share of the body rendered, from 0 to 1, after each chunk. */
  progress?(share: number): void;
  /** The article is complete and equals a whole render. */
  done?(result: RenderResult): void;
  /** A step threw: the render ends without completing the article, and the error goes on to the caller. */
  failed?(): void;
}

interface Job extends RenderJob {
  container: HTMLElement;
  steps: Generator<void, RenderResult>;
  running: boolean;
  cancelled: boolean;
  timer: ReturnType<typeof setTimeout> | undefined;
  finished: Promise<void>;
  settle: () => void;
}

/** The source length of the tokens [from, to). */
function sourceLength(tokens: readonly Token[], from: number, to: number): number {
  let length = 0;
  for (let i = from; i < to; i++) length += tokens[i].raw.length;
  return length;
}

/**
 * The end of a chunk from `from` of at least `size` source characters: the
 * next block may begin one (it is neither blank lines nor the footnote
 * section, which a whole render tells apart by its place), or the end.
 */
function chunkEnd(tokens: readonly Token[], from: number, size: number): number {
  let end = from;
  let length = 0;
  while (end < tokens.length && (length < size || end === from)) length += tokens[end++].raw.length;
  while (end < tokens.length && (tokens[end].type === 'space' || tokens[end].type === 'footnotes')) end += 1;
  return end;
}

/** A chunk written and sanitised, ready to be put in place. */
interface Chunk {
  fragment: DocumentFragment;
  written: ReturnType<typeof htmlWithMarkers>;
  local: ReturnType<typeof postprocessLocal>;
  blocks: ReturnType<typeof withMarkers>;
  /** The long tables written with their first rows only, and their scroll regions in the fragment. */
  apart: { token: Tokens.Table; marker: HTMLElement; region: Element }[];
}

/**
 * The article being replaced by a render of an edited text: it stays in view
 * below the new chunks until they cover its segments, so that the article
 * keeps its length and the reader's place while the edit is rendered.
 */
interface OldArticle {
  /** Each old segment's marker and where its text stands in the new text. */
  segments: { marker: HTMLElement; at: number }[];
  /** The first old segment not yet covered. */
  next: number;
  /** The first old node still in place, before which the new chunks go; null once none is left. */
  boundary: Node | null;
}

/** The old article of the container, when `text` is an edit of its text (most of it unchanged). */
function oldArticle(container: HTMLElement, text: string): OldArticle | null {
  const index = documentIndex(container);
  if (!index || container.firstChild === null) return null;
  const prefix = commonPrefix(index.text, text);
  const suffix = commonSuffix(index.text, text, prefix);
  if (prefix + suffix < text.length / 2) return null;
  const delta = text.length - index.text.length;
  const editEnd = index.text.length - suffix;
  const segments = index.segments.map(({ marker, start }) => {
    const at = start + index.bodyOffset;
    return { marker, at: at <= prefix ? at : at >= editEnd ? at + delta : prefix };
  });
  return { segments, next: 0, boundary: firstArticleNode(container) };
}

/** Takes away the old blocks before the first old segment that begins at or after `covered` (all of them: null). */
function retireOld(container: HTMLElement, old: OldArticle, covered: number | null): void {
  if (old.boundary === null) return;
  let keep: Node | null = null;
  if (covered !== null) {
    while (old.next < old.segments.length && old.segments[old.next].at < covered) old.next += 1;
    // Past the last old segment's start, that segment stays until the end.
    if (old.segments.length === 0) return;
    keep = old.segments[Math.min(old.next, old.segments.length - 1)].marker;
  }
  removeArticleNodes(container, old.boundary, keep);
  old.boundary = keep;
}

/** Link reference and footnote definitions, or what may be one: a line that begins "[label]:". */
const DEFINITION_LINE = /^ {0,3}\[([^\]\n]+)\]:[^\n]*$/gm;

/**
 * Shows a first screen of a long new document before the whole of it is
 * lexed: its leading piece with the definitions it seems to use, rendered
 * whole, without the footnote section, long fenced code ended after its
 * first lines. It is a preview: the chunks of the
 * progressive render take its place as they cover it. Null when the body
 * has no early place to cut.
 */
function preview(
  text: string,
  offset: number,
  body: string,
  container: HTMLElement,
  assetBase: string,
  decorate: Decorate | undefined,
  size: number,
): { old: OldArticle; result: RenderResult } | null {
  if (body.includes('\r')) return null;
  const leading = leadingPieceEnd(body, size, size * 8);
  if (leading === null) return null;
  const piece = body.slice(0, leading.end);
  const lower = piece.toLowerCase();
  const definitions: string[] = [];
  for (const match of body.matchAll(DEFINITION_LINE)) {
    const label = match[1].toLowerCase().replace(/^\^/, '');
    if (lower.includes(`[${label}]`) || lower.includes(`[^${label}]`)) definitions.push(match[0]);
  }
  const fenceEnd = leading.closing === '' ? '' : `${leading.closing}\n`;
  const result = renderMarkdown(`${text.slice(0, offset)}${piece}${fenceEnd}\n${definitions.join('\n')}\n`, container, assetBase, decorate);
  const index = documentIndex(container);
  clearDocumentIndex(container);
  if (!index) return null;
  const segments = index.segments.filter((segment) => !segment.closing);
  const closing = index.segments.find((segment) => segment.closing);
  if (closing) removeArticleNodes(container, closing.marker, null);
  const old = { segments: segments.map(({ marker, start }) => ({ marker, at: start + offset })), next: 0, boundary: firstArticleNode(container) };
  return { old, result };
}

/** The leading piece of a text shown before the rest of it reached the page, by container. */
const leads = new WeakMap<HTMLElement, { lead: string; offset: number; old: OldArticle; result: RenderResult }>();

/**
 * Shows the first screen of a long new document of which only the leading
 * piece has reached the page: the preview its progressive render begins
 * with. The render of the whole text takes it over once the text comes,
 * provided that it begins with the piece and nothing else was rendered into
 * the container meanwhile. Null, and the container left as it was, when the
 * piece has no early place to cut.
 */
export function previewLead(lead: string, container: HTMLElement, assetBase: string, decorate: Decorate | undefined): RenderResult | null {
  cancelProgressive(container);
  leads.delete(container);
  const { body, offset } = splitFrontMatter(lead);
  const shown = preview(lead, offset, body, container, assetBase, decorate, TIMED.first);
  if (!shown) return null;
  leads.set(container, { lead, offset, ...shown });
  return shown.result;
}

/** The preview of `text`'s leading piece that the container still shows, taken out; null when there is none. */
function takeLead(container: HTMLElement, text: string): { old: OldArticle; result: RenderResult } | null {
  const shown = leads.get(container);
  leads.delete(container);
  if (!shown || documentIndex(container) !== undefined || firstArticleNode(container) !== shown.old.boundary) return null;
  if (!text.startsWith(shown.lead) || splitFrontMatter(text).offset !== shown.offset) return null;
  return { old: shown.old, result: shown.result };
}

/**
 * The steps of a progressive render of `text` into `container`; the value
 * is the render's result. `led`: the first screen a preview of the text's
 * leading piece showed, which `old` then holds.
 */
function* renderSteps(
  text: string,
  container: HTMLElement,
  assetBase: string,
  decorate: Decorate | undefined,
  hooks: ProgressHooks,
  sizes: ChunkSizes,
  old: OldArticle | null,
  previewFirst: boolean,
  led: RenderResult | null = null,
): Generator<void, RenderResult> {
  const { frontMatter, body, offset } = splitFrontMatter(text);
  let previewed = false;
  if (led) {
    previewed = true;
    hooks.firstScreen?.(led);
    yield;
  } else if (previewFirst && !old) {
    const shown = preview(text, offset, body, container, assetBase, decorate, sizes.first);
    if (shown) {
      previewed = true;
      old = shown.old;
      hooks.firstScreen?.(shown.result);
      yield;
    }
  }
  beginRender();
  const lexed = yield* lexInSteps(body);
  const tokens = lexed.tokens;
  const scanned: ScannedTokens = { html: [], refs: [], reachesOut: [] };
  for (let at = 0; at < tokens.length; at += SCAN_STEP) {
    const part = scanTokens(tokens.slice(at, at + SCAN_STEP));
    for (const each of part.html) scanned.html.push(each);
    for (const each of part.refs) scanned.refs.push(each);
    for (const each of part.reachesOut) scanned.reachesOut.push(each);
    yield;
  }
  const unclosed = rewriteHtmlTokens(scanned.html);
  mark('ombrel-lex');
  const form = markerForm(scanned.html.length > 0);
  const crlf = body.includes('\r\n');
  // A form or frameset tag changes how the parser reads everything after it, past any probe.
  const whole = FORM_OR_FRAMESET.test(body);

  /**
   * The chunk of tokens [at, end), or null when it cannot stand apart from
   * the blocks after it. Its long tables of plain cells are written with
   * their first rows only, unless `rowsApart` is false.
   */
  const writeChunk = (at: number, end: number, cursor: number, rowsApart = true): Chunk | null => {
    const first = at === 0;
    const last = end >= tokens.length;
    const apartAt: number[] = [];
    const chunkTokens = tokens.slice(at, end);
    if (rowsApart && !whole) {
      for (let i = 0; i < chunkTokens.length; i++) {
        const token = chunkTokens[i];
        if (!writesRowsApart(token, sizes.rows)) continue;
        apartAt.push(i);
        chunkTokens[i] = leadingRows(token, sizes.rows);
      }
    }
    const written = htmlWithMarkers(
      chunkTokens,
      { html: [], refs: scanned.refs.slice(at, end), reachesOut: scanned.reachesOut.slice(at, end) },
      body,
      offset,
      form,
      crlf,
      cursor,
    );
    const probe = probeClass();
    const fragment = sanitizeToFragment(last ? written.html : `${written.html}<span class="${probe}"></span>`);
    if (!last) {
      const probeElement = fragment.lastChild;
      if (!(probeElement instanceof Element) || probeElement.className !== probe) return null;
      probeElement.remove();
    }
    const local = postprocessLocal(fragment, form, written.offsets, assetBase);
    const blocks = withMarkers(written.blocks, local);
    // A chunk after the first begins a segment, as its first block does in a
    // whole render; the first has at least one, or a whole render would join
    // its blocks to the segment after it.
    if (!first && (blocks[0].marker === undefined || blocks[0].marker !== fragment.firstChild)) return null;
    if (first && !last && !blocks.some((block) => block.marker !== undefined && block.marker.parentNode === fragment)) return null;
    const apart: Chunk['apart'] = [];
    for (const i of apartAt) {
      // The table's region stands right after its marker, which begins a segment; any other shape is written whole.
      const marker = blocks[i].marker;
      const region = marker?.parentNode === fragment ? marker.nextSibling : null;
      if (marker === undefined || !(region instanceof Element) || region.querySelector(':scope > table > tbody') === null) return writeChunk(at, end, cursor, false);
      apart.push({ token: tokens[at + i] as Tokens.Table, marker, region });
    }
    return { fragment, written, local, blocks, apart };
  };

  const segments: Segment[] = [];
  const markers: SourceMarker[] = [];
  setPartialMarkers(container, markers);
  // Heading ids until the last chunk is in; the final numbering also knows the anchors after them.
  const slugger = new Slugger();
  let prelude: CountedText | null = null;
  let budget = RENDER_HIGHLIGHT_BUDGET;
  let diagramCount = 0;
  let formulaCount = 0;
  // Chunks wait here and join the article together: each change of a long
  // article costs a layout of all its blocks, so they join at most every
  // JOIN_MS, and less often as the article's layout grows dearer, but never
  // more than JOIN_BLOCKS at once, whose own layout would hold the page.
  // What needs the blocks in the article (highlighting, diagrams, formulas)
  // starts as they join it.
  const held = { nodes: document.createDocumentFragment(), blocks: 0, covered: 0, code: [] as CodeEntry[], diagrams: [] as PendingDiagram[], formulas: [] as HTMLElement[] };
  let joined = 0;
  let spacing = sizes.join;
  const join = () => {
    if (!held.nodes.firstChild) return;
    const started = performance.now();
    insertBoxes(container, held.nodes, old?.boundary ?? null);
    held.blocks = 0;
    if (old) retireOld(container, old, held.covered);
    for (const entry of held.code) {
      const highlighted = entry.length <= budget;
      if (highlighted) budget -= entry.length;
      setHighlighted(entry, highlighted, container);
    }
    queueDiagrams(container, held.diagrams);
    void typesetMath(container, held.formulas, formulaCount);
    formulaCount += held.formulas.length;
    held.code = [];
    held.diagrams = [];
    held.formulas = [];
    // The layout the join needs, done now so that its cost is known; the
    // frame after it would do the same.
    if (sizes.join > 0) void container.offsetHeight;
    joined = performance.now();
    spacing = Math.max(sizes.join, (joined - started) * JOIN_SPACING);
  };
  // The rows of long tables that wait to join their tables, which are in
  // the article or waiting to join it; they join before the next chunk is written.
  const heldRows: HeldRows[] = [];
  // The rows of long tables yet to be written, in order; a batch of them is
  // written, sanitised and put in its table's parts in a step of its own.
  const unwritten: UnwrittenRows[] = [];
  const rowBatch = Math.max(1, Math.floor(sizes.rows / ROW_BATCHES));
  /** Appends held rows, or writes the next rows of a long table; false when neither is left to do. */
  const placeRows = (): boolean => {
    if (heldRows.length > 0 && heldRows[0].body.isConnected) {
      appendHeldRows(heldRows, sizes.rows);
      if (sizes.join > 0) void container.offsetHeight;
      return true;
    }
    if (unwritten.length === 0) return false;
    if (writeRows(unwritten[0], rowBatch, form, assetBase, decorate)) unwritten.shift();
    return true;
  };
  let cursor = 0;
  let size = sizes.first;
  for (let at = 0; at < tokens.length; ) {
    if (placeRows()) {
      yield;
      continue;
    }
    const started = performance.now();
    let end = whole ? tokens.length : chunkEnd(tokens, at, size);
    let chunk = writeChunk(at, end, cursor);
    while (chunk === null) {
      // The chunk reaches into the blocks after it: it takes them in, twice as many characters each time.
      end = chunkEnd(tokens, at, Math.max(size, sourceLength(tokens, at, end)) * 2);
      yield;
      chunk = writeChunk(at, end, cursor);
    }
    const { fragment, written, local, blocks, apart } = chunk;
    const adopted = document.adoptNode(fragment);
    // Highlighting starts once the blocks are in the article (see `join`).
    const code = enhanceCodeBlocks(adopted, container, -1);
    for (const entry of code.entries) held.code.push(entry);
    const diagramsHere = mermaidBlocks(adopted).length;
    for (const diagram of prepareDiagrams(adopted, diagramCount)) held.diagrams.push(diagram);
    diagramCount += diagramsHere;
    for (const formula of formulasIn(adopted)) held.formulas.push(formula);
    const fresh = cutIntoSegments(adopted, blocks, { local, code: code.entries });
    for (const { token, marker, region } of apart) {
      // The marker stands directly in the tree, so it begins one of the segments.
      const segment = fresh.find((each) => each.marker === marker) ?? fresh[fresh.length - 1];
      unwritten.push({ token, next: sizes.rows, region, segment });
    }
    if (at === 0 && frontMatter) {
      const box = frontMatterBox(document, frontMatter);
      adopted.prepend(box);
      prelude = countedText(box.textContent ?? '');
    }
    for (const heading of local.headings) {
      heading.id = slugger.slug(heading.text);
      heading.element.id = heading.id;
    }
    decorate?.(adopted);
    for (const rows of holdBackRows(adopted, sizes.rows)) heldRows.push(rows);
    held.blocks += adopted.childNodes.length;
    held.nodes.append(packIntoBoxes(adopted, fresh, written.cursor));
    held.covered = offset + written.cursor;
    for (const segment of fresh) segments.push(segment);
    for (const marker of local.markers) markers.push(marker);
    if (at === 0 || performance.now() - joined >= spacing || held.blocks >= JOIN_BLOCKS) join();
    if (at === 0) markLeadBlock(container);

    const characters = written.cursor - cursor;
    cursor = written.cursor;
    if (at === 0) mark('ombrel-html');
    if (at === 0 && !previewed) {
      hooks.firstScreen?.({ headings: headingList(segments), unclosed, characters: articleCount(prelude, segments), headingsChanged: true });
    }
    at = end;
    size = sizes.next(Math.max(1, characters), performance.now() - started);
    hooks.progress?.(body.length === 0 ? 1 : Math.min(1, cursor / body.length));
    yield;
  }
  join();
  if (old) retireOld(container, old, null);
  while (placeRows()) yield;

  // What a whole render decides over the whole document, in steps of their
  // own: over tens of thousands of headings and links each takes tens of
  // milliseconds.
  numberHeadings(headingEntries(segments), anchorIdsOf(allOf(segments, 'ids')));
  yield;
  const ids = idMap(allOf(segments, 'ids'));
  resolveLinks(allOf(segments, 'links'), allOf(segments, 'described'), ids);
  markLeadBlock(container);
  yield;
  mark('ombrel-sanitize');
  mark('ombrel-render-dom');
  const result = keepWholeIndex(container, {
    text,
    assetBase,
    frontMatter,
    bodyOffset: offset,
    crlf,
    links: lexed.links,
    footnoteLabels: lexed.footnoteLabels,
    prelude,
    segments,
    markers,
    unclosed,
    ids,
  });
  finishRender();
  return result;
}

/** Cancels the container's progressive render, if one is under way; what it put in place stays. */
export function cancelProgressive(container: HTMLElement): void {
  cancelJob(container);
}

function cancel(job: Job): void {
  if (job.cancelled) return;
  job.cancelled = true;
  clearTimeout(job.timer);
  endJob(job.container, job);
  // A render cancelled from within one of its own steps ends when that step returns.
  if (!job.running) job.steps.return(CANCELLED);
  job.settle();
}

const CANCELLED: RenderResult = { headings: [], unclosed: 0, characters: 0, headingsChanged: false };

function runSlice(job: Job, hooks: ProgressHooks): void {
  const start = performance.now();
  let longest = 0;
  for (;;) {
    const before = performance.now();
    job.running = true;
    let step: IteratorResult<void, RenderResult>;
    try {
      step = job.steps.next();
    } catch (error) {
      job.running = false;
      cancel(job);
      hooks.failed?.();
      throw error;
    } finally {
      job.running = false;
    }
    if (job.cancelled) {
      job.steps.return(CANCELLED);
      return;
    }
    if (step.done) {
      endJob(job.container, job);
      job.settle();
      hooks.done?.(step.value);
      return;
    }
    const now = performance.now();
    longest = Math.max(longest, now - before);
    // The next step is expected to take as long as the longest one of this slice.
    if (now - start + longest > SLICE_MS) break;
  }
  job.timer = setTimeout(() => runSlice(job, hooks), 0);
}

/**
 * Renders `text` into `container` progressively: the article is emptied, its
 * document index forgotten, and the first slice runs at once; the rest
 * follows on timers. Cancels a progressive render of the container under way.
 */
export function renderProgressively(text: string, container: HTMLElement, assetBase: string, decorate: Decorate | undefined, hooks: ProgressHooks): void {
  cancelProgressive(container);
  const led = takeLead(container, text);
  const old = led ? led.old : oldArticle(container, text);
  clearDocumentIndex(container);
  // A new document does not show the last one's blocks while its first are prepared.
  if (!old) container.replaceChildren();
  let settle = () => {};
  const finished = new Promise<void>((resolve) => (settle = resolve));
  const job: Job = {
    container,
    steps: renderSteps(text, container, assetBase, decorate, hooks, TIMED, old, true, led?.result ?? null),
    running: false,
    cancelled: false,
    timer: undefined,
    finished,
    settle,
    cancel: () => cancel(job),
  };
  startJob(container, job);
  runSlice(job, hooks);
}

/**
 * Renders `text` in chunks of the sizes given, all at once: what a
 * progressive render puts in place, for the tests that hold it equal to a
 * whole render.
 */
export function renderInChunks(text: string, container: HTMLElement, assetBase: string, sizes: ChunkSizes, hooks: ProgressHooks = {}, previewFirst = false): RenderResult {
  const old = oldArticle(container, text);
  clearDocumentIndex(container);
  if (!old) container.replaceChildren();
  const steps = renderSteps(text, container, assetBase, undefined, hooks, sizes, old, previewFirst);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}
