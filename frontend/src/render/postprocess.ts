// The steps that turn sanitised HTML into the reading view's document: source
// markers for linked scrolling, anchor ids that cannot collide with the
// page's own, the front matter box, inert task boxes, policed images, safe
// links, scrollable tables, very long paragraphs in runs, heading ids for
// the outline and in-document links that follow the renamed ids. All steps
// work on the detached tree before the page adopts it, in this order. A long
// document has tens of thousands of elements, so the steps query the tree as
// seldom as they can and write only what they change.

import { decodePercent } from '../paths';
import type { FrontMatter } from './frontmatter';
import { ID_PREFIX } from './sanitize';
import { Slugger, UNTITLED_HEADING } from './slug';
import { resolveImageSource } from './url-policy';
import { cutIntoRuns } from './paragraph-runs';
import { cutIntoParts } from './table-parts';

export interface SourceMarker {
  /** Character offset into the full Markdown text where a top-level block begins. */
  offset: number;
  element: HTMLElement;
}

export interface Heading {
  id: string;
  text: string;
  level: number;
}

export const IMAGE_REFUSED = '此图片路径超出文档目录或不受支持；可在文件菜单中选择文档根目录后重试。';
export const ANCHOR_PREFIX = 'md-anchor-';
const WIDE_TABLE_COLUMNS = 5;
const COMPACT_CELL = /^[A-Za-z0-9_.:%+@/-]+$/;
const UNSAFE_LINK = /^(?:javascript|vbscript|data|file):/i;
const HEADING = /^h[1-6]$/;

export function imageLoadFailedText(source: string): string {
  // A source that does not decode is shown as written.
  const shown = decodePercent(source) ?? source;
  return `图片无法加载：${shown}。请检查文件是否存在或网络是否可用。`;
}

/** Replaces an image by the placeholder that explains why it is missing. */
export function replaceWithPlaceholder(image: HTMLImageElement, message: string): HTMLElement {
  const owner = image.ownerDocument;
  const placeholder = owner.createElement('span');
  placeholder.className = 'image-placeholder';
  const name = owner.createElement('strong');
  name.textContent = image.getAttribute('alt') || '图片';
  const text = owner.createElement('span');
  text.textContent = message;
  placeholder.append(name, text);
  image.replaceWith(placeholder);
  return placeholder;
}

/**
 * How the source markers were written into the HTML before sanitising.
 * `plain`: each marker is an empty span without attributes directly in the
 * document, and no other element there is one. `classed`: each marker is a
 * span with the classes "{prefix}" and "{prefix}-{n}", n counting the markers
 * from 0; the prefix is drawn afresh for every render, so no document can
 * write such a span itself.
 */
export type MarkerForm = { kind: 'plain' } | { kind: 'classed'; prefix: string };

interface PostprocessInput {
  root: DocumentFragment;
  markerForm: MarkerForm;
  /** The source offset of every marker written, in order. */
  markerOffsets: number[];
  frontMatter: FrontMatter | null;
  assetBase: string;
}

interface PostprocessResult {
  markers: SourceMarker[];
  headings: Heading[];
}

/** An element that had an id in the document, under the id as written there. */
export interface IdEntry {
  written: string;
  element: HTMLElement;
}

/** A heading of the document with the text its id is made from. */
export interface HeadingEntry {
  element: HTMLElement;
  text: string;
  level: number;
  /** The id given by the last numbering of the whole document. */
  id: string;
}

/** An in-document link, under the target as written after its "#". */
export interface LinkEntry {
  element: Element;
  written: string;
}

/** An element whose aria-describedby names elements of the document, as written. */
export interface DescribedEntry {
  element: Element;
  written: string[];
}

/**
 * What the steps that look at one piece of the document alone found in it,
 * in document order: what ids, heading ids and in-document links then need
 * from the whole document.
 */
export interface LocalResult {
  /** The source markers of the piece that survived, in order. */
  markers: SourceMarker[];
  /** The marker element of every marker written, by number; undefined where it did not survive. */
  slots: (HTMLElement | undefined)[];
  /** Every element with an id, headings included. */
  ids: IdEntry[];
  headings: HeadingEntry[];
  links: LinkEntry[];
  described: DescribedEntry[];
}

/** Turns an element into the invisible marker the linked-scroll map reads. */
function makeMarker(element: Element): void {
  element.className = 'source-position';
  element.setAttribute('aria-hidden', 'true');
}

/** The marker elements the sanitised tree still holds, by marker number. */
export function findMarkers(root: DocumentFragment, form: MarkerForm, count: number): (HTMLElement | undefined)[] {
  const slots: (HTMLElement | undefined)[] = new Array(count);
  if (form.kind === 'plain') {
    let n = 0;
    for (let element = root.firstElementChild; element !== null && n < count; element = element.nextElementSibling) {
      if (element.localName === 'span' && !element.hasAttributes() && element.firstChild === null) slots[n++] = element as HTMLElement;
    }
    return slots;
  }
  const { prefix } = form;
  const found = root.querySelectorAll<HTMLElement>(`span.${prefix}`);
  for (let i = 0; i < found.length; i++) {
    const element = found[i];
    const name = element.className;
    const n = Number(name.slice(name.lastIndexOf('-') + 1));
    if (name !== `${prefix} ${prefix}-${n}` || n >= count || slots[n] !== undefined) continue;
    slots[n] = element;
  }
  return slots;
}

export function frontMatterBox(owner: Document, frontMatter: FrontMatter): HTMLElement {
  const { title, error, source } = frontMatter;
  const details = owner.createElement('details');
  details.className = 'front-matter';
  const summary = owner.createElement('summary');
  summary.textContent = title ? `文档信息 · ${title}` : '文档信息';
  details.append(summary);
  if (error) {
    const message = owner.createElement('p');
    message.className = 'metadata-error';
    message.textContent = error;
    details.append(message);
  }
  const pre = owner.createElement('pre');
  pre.className = 'metadata-source';
  pre.textContent = source;
  details.append(pre);
  return details;
}

/**
 * Whether a data cell holds a short token, such as a version, a share or a
 * path, and no line break. A cell without child elements, as most are, can
 * have no line break element in it.
 */
function isCompactCell(cell: Element): boolean {
  const text = (cell.textContent ?? '').trim();
  return (
    text.length > 0 &&
    text.length <= 28 &&
    COMPACT_CELL.test(text) &&
    (cell.firstElementChild === null || cell.querySelector('br') === null)
  );
}

/** Adds a class; an element without classes gets it without building its class list. */
function addClass(element: Element, name: string): void {
  if (element.hasAttribute('class')) element.classList.add(name);
  else element.className = name;
}

/**
 * The steps that need nothing beyond the piece of the document they work on:
 * source markers, anchor ids, inputs, images, links, tables, and the
 * collection of headings, ids and in-document links for the steps that need
 * the whole document (`numberHeadings`, `resolveLinks`).
 */
export function postprocessLocal(root: DocumentFragment, form: MarkerForm, markerOffsets: readonly number[], assetBase: string): LocalResult {
  const owner = (root.ownerDocument ?? document) as Document;

  // Source markers, numbered as they were written.
  const markers: SourceMarker[] = [];
  const slots = findMarkers(root, form, markerOffsets.length);
  for (let n = 0; n < slots.length; n++) {
    const element = slots[n];
    if (element === undefined) continue;
    makeMarker(element);
    markers.push({ offset: markerOffsets[n], element });
  }

  // Anchor ids, each element kept under its id as written.
  const ids: IdEntry[] = [];
  const withId = root.querySelectorAll<HTMLElement>('[id]');
  for (let i = 0; i < withId.length; i++) {
    const element = withId[i];
    const id = element.id;
    const written = id.startsWith(ID_PREFIX) ? id.slice(ID_PREFIX.length) : id;
    element.id = ANCHOR_PREFIX + written;
    ids.push({ written, element });
  }

  // Task boxes are shown, never edited; other inputs go.
  for (const box of root.querySelectorAll('input')) {
    if (box.type === 'checkbox') {
      box.disabled = true;
      box.closest('li')?.classList.add('task-item');
    } else {
      box.remove();
    }
  }

  // Images load lazily, and only from where the policy allows.
  for (const image of root.querySelectorAll('img')) {
    const written = image.getAttribute('src') ?? '';
    image.setAttribute('loading', 'lazy');
    image.setAttribute('decoding', 'async');
    image.setAttribute('tabindex', '0');
    image.setAttribute('title', '点击放大图片');
    image.setAttribute('referrerpolicy', 'no-referrer');
    image.setAttribute('data-original-source', written);
    const resolved = resolveImageSource(written, assetBase);
    if (resolved === null) {
      image.removeAttribute('src');
      replaceWithPlaceholder(image, IMAGE_REFUSED);
    } else if (resolved !== written) {
      image.setAttribute('src', resolved);
    }
  }

  // Links never open a window of their own and never run or read anything.
  const links: LinkEntry[] = [];
  const anchors = root.querySelectorAll('a');
  for (let i = 0; i < anchors.length; i++) {
    const link = anchors[i];
    link.setAttribute('rel', 'noopener noreferrer');
    if (link.hasAttribute('target')) link.removeAttribute('target');
    const href = link.getAttribute('href');
    if (href !== null && UNSAFE_LINK.test(href.trim())) link.removeAttribute('href');
    else if (href !== null && href.startsWith('#')) links.push({ element: link, written: href.slice(1) });
  }

  // Tables scroll sideways inside a labelled region. Every data cell stands
  // in a table, so the cells are looked at once, whatever table they are in.
  for (const table of root.querySelectorAll('table')) {
    const region = owner.createElement('div');
    region.className = 'table-scroll';
    region.setAttribute('tabindex', '0');
    region.setAttribute('role', 'region');
    region.setAttribute('aria-label', '表格，可横向滚动查看全部列');
    table.replaceWith(region);
    region.append(table);
    const firstRow = table.rows[0];
    if (firstRow && firstRow.cells.length >= WIDE_TABLE_COLUMNS) table.classList.add('wide-table');
    cutIntoParts(region, table);
  }
  // A paragraph of a great many characters is laid out a run at a time.
  for (const paragraph of root.querySelectorAll('p')) cutIntoRuns(paragraph);
  const cells = root.querySelectorAll('td');
  for (let i = 0; i < cells.length; i++) {
    if (isCompactCell(cells[i])) addClass(cells[i], 'compact-cell');
  }

  // Headings, with the text their ids are made from.
  const headings: HeadingEntry[] = [];
  const headingElements = root.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6');
  for (let i = 0; i < headingElements.length; i++) {
    const heading = headingElements[i];
    const text = (heading.textContent ?? '').replace(/\s+/g, ' ').trim() || UNTITLED_HEADING;
    headings.push({ element: heading, text, level: Number(heading.tagName[1]), id: '' });
  }

  const described: DescribedEntry[] = [];
  for (const element of root.querySelectorAll('[aria-describedby]')) {
    described.push({ element, written: element.getAttribute('aria-describedby')!.split(/\s+/).filter(Boolean) });
  }
  return { markers, slots, ids, headings, links, described };
}

/** The ids that stay on elements other than headings, which no heading may take. */
export function anchorIdsOf(ids: Iterable<IdEntry>): string[] {
  const taken: string[] = [];
  for (const { element, written } of ids) {
    if (!HEADING.test(element.localName)) taken.push(ANCHOR_PREFIX + written);
  }
  return taken;
}

/**
 * Numbers the headings of the whole document in order with one slugger and
 * gives each element its id. Returns whether any id differs from the one the
 * entry had.
 */
export function numberHeadings(headings: Iterable<HeadingEntry>, anchorIds: Iterable<string>): boolean {
  const slugger = new Slugger(anchorIds);
  let changed = false;
  for (const heading of headings) {
    const id = slugger.slug(heading.text);
    if (heading.id !== id) changed = true;
    heading.id = id;
    if (heading.element.id !== id) heading.element.id = id;
  }
  return changed;
}

/** The first element of the document for every id as written. */
export function idMap(ids: Iterable<IdEntry>): Map<string, Element> {
  const map = new Map<string, Element>();
  for (const { written, element } of ids) {
    if (!map.has(written)) map.set(written, element);
  }
  return map;
}

/** Points in-document links and descriptions at the current ids of their targets. */
export function resolveLinks(links: Iterable<LinkEntry>, described: Iterable<DescribedEntry>, ids: Map<string, Element>): void {
  const currentId = (written: string): string | null => {
    const direct = ids.get(written);
    if (direct) return direct.id;
    const decoded = decodePercent(written);
    return decoded === null ? null : (ids.get(decoded)?.id ?? null);
  };
  for (const { element, written } of links) {
    const id = currentId(written);
    const href = id === null ? '#' + written : '#' + encodeURIComponent(id);
    if (element.getAttribute('href') !== href) element.setAttribute('href', href);
  }
  for (const { element, written } of described) {
    const value = written.map((id) => currentId(id) ?? id).join(' ');
    if (element.getAttribute('aria-describedby') !== value) element.setAttribute('aria-describedby', value);
  }
}

/** All steps on a whole document at once. */
export function postprocess(input: PostprocessInput): PostprocessResult {
  const { root } = input;
  const local = postprocessLocal(root, input.markerForm, input.markerOffsets, input.assetBase);
  if (input.frontMatter) root.prepend(frontMatterBox((root.ownerDocument ?? document) as Document, input.frontMatter));
  numberHeadings(local.headings, anchorIdsOf(local.ids));
  resolveLinks(local.links, local.described, idMap(local.ids));
  return { markers: local.markers, headings: local.headings.map(({ id, text, level }) => ({ id, text, level })) };
}

/** The class of the article's first block, which starts without a top margin. */
export const LEAD_BLOCK = 'lead-block';

/**
 * Marks the first element of the article (in its first box) that is not a
 * source marker as its lead block. A class set after every render instead of a rule on the first
 * child: rules on the position of the article's children make the engine
 * restyle every child whenever one of them is replaced.
 */
export function markLeadBlock(container: Element): void {
  let lead: Element | null = null;
  // A box may hold nothing but the marker of a block that rendered nothing.
  for (let box = container.firstElementChild; box !== null && lead === null; box = box.nextElementSibling) {
    lead = box.firstElementChild;
    while (lead !== null && lead.classList.contains('source-position')) lead = lead.nextElementSibling;
  }
  const previous = leadBlocks.get(container);
  if (previous !== undefined && previous !== lead) {
    previous.classList.remove(LEAD_BLOCK);
    if (previous.classList.length === 0) previous.removeAttribute('class');
  }
  if (lead === null) {
    leadBlocks.delete(container);
  } else {
    if (!lead.classList.contains(LEAD_BLOCK)) addClass(lead, LEAD_BLOCK);
    leadBlocks.set(container, lead);
  }
}

const leadBlocks = new WeakMap<Element, Element>();

/**
 * Replaces document images that fail to load by their placeholder. One
 * capturing listener on the container serves every render.
 */
export function installImageFallback(container: HTMLElement): void {
  container.addEventListener(
    'error',
    (event) => {
      const image = event.target;
      if (!(image instanceof HTMLImageElement) || !image.hasAttribute('data-original-source')) return;
      replaceWithPlaceholder(image, imageLoadFailedText(image.getAttribute('data-original-source')!));
    },
    true,
  );
}
