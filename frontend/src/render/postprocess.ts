// The steps that turn sanitised HTML into the reading view's document: source
// markers for linked scrolling, anchor ids that cannot collide with the
// page's own, the front matter box, inert task boxes, policed images, safe
// links, scrollable tables, heading ids for the outline and in-document links
// that follow the renamed ids. All steps work on the detached tree before the
// page adopts it, in this order. A long document has tens of thousands of
// elements, so the steps query the tree as seldom as they can and write only
// what they change.

import { decodePercent } from '../paths';
import type { FrontMatter } from './frontmatter';
import { ID_PREFIX } from './sanitize';
import { Slugger, UNTITLED_HEADING } from './slug';
import { resolveImageSource } from './url-policy';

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

/** Turns an element into the invisible marker the linked-scroll map reads. */
function makeMarker(element: Element): void {
  element.className = 'source-position';
  element.setAttribute('aria-hidden', 'true');
}

/** The marker elements the sanitised tree still holds, by marker number. */
function findMarkers(root: DocumentFragment, form: MarkerForm, count: number): (HTMLElement | undefined)[] {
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

function frontMatterBox(owner: Document, frontMatter: FrontMatter): HTMLElement {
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

export function postprocess(input: PostprocessInput): PostprocessResult {
  const { root, markerOffsets } = input;
  const owner = (root.ownerDocument ?? document) as Document;

  // 1: source markers, numbered as they were written.
  const markers: SourceMarker[] = [];
  const slots = findMarkers(root, input.markerForm, markerOffsets.length);
  for (let n = 0; n < slots.length; n++) {
    const element = slots[n];
    if (element === undefined) continue;
    makeMarker(element);
    markers.push({ offset: markerOffsets[n], element });
  }

  // 2: anchor ids, and the first element for every id as written. The ids
  // that stay (headings get theirs in step 8) are kept from the headings.
  const ids = new Map<string, Element>();
  const anchorIds = new Set<string>();
  const withId = root.querySelectorAll<HTMLElement>('[id]');
  for (let i = 0; i < withId.length; i++) {
    const element = withId[i];
    const id = element.id;
    const written = id.startsWith(ID_PREFIX) ? id.slice(ID_PREFIX.length) : id;
    element.id = ANCHOR_PREFIX + written;
    if (!ids.has(written)) ids.set(written, element);
    if (!HEADING.test(element.localName)) anchorIds.add(element.id);
  }

  // 3: front matter, closed, first in the document.
  if (input.frontMatter) root.prepend(frontMatterBox(owner, input.frontMatter));

  // 4: task boxes are shown, never edited; other inputs go.
  for (const box of root.querySelectorAll('input')) {
    if (box.type === 'checkbox') {
      box.disabled = true;
      box.closest('li')?.classList.add('task-item');
    } else {
      box.remove();
    }
  }

  // 5: images load lazily, and only from where the policy allows.
  for (const image of root.querySelectorAll('img')) {
    const written = image.getAttribute('src') ?? '';
    image.setAttribute('loading', 'lazy');
    image.setAttribute('decoding', 'async');
    image.setAttribute('tabindex', '0');
    image.setAttribute('title', '点击放大图片');
    image.setAttribute('referrerpolicy', 'no-referrer');
    image.setAttribute('data-original-source', written);
    const resolved = resolveImageSource(written, input.assetBase);
    if (resolved === null) {
      image.removeAttribute('src');
      replaceWithPlaceholder(image, IMAGE_REFUSED);
    } else if (resolved !== written) {
      image.setAttribute('src', resolved);
    }
  }

  // 6: links never open a window of their own and never run or read anything.
  const links = root.querySelectorAll('a');
  for (let i = 0; i < links.length; i++) {
    const link = links[i];
    link.setAttribute('rel', 'noopener noreferrer');
    if (link.hasAttribute('target')) link.removeAttribute('target');
    const href = link.getAttribute('href');
    if (href !== null && UNSAFE_LINK.test(href.trim())) link.removeAttribute('href');
  }

  // 7: tables scroll sideways inside a labelled region. Every data cell
  // stands in a table, so the cells are looked at once, whatever table they
  // are in.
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
  }
  const cells = root.querySelectorAll('td');
  for (let i = 0; i < cells.length; i++) {
    if (isCompactCell(cells[i])) addClass(cells[i], 'compact-cell');
  }

  // 8: heading ids for the outline and for links.
  const slugger = new Slugger(anchorIds);
  const headings: Heading[] = [];
  const headingElements = root.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6');
  for (let i = 0; i < headingElements.length; i++) {
    const heading = headingElements[i];
    const text = (heading.textContent ?? '').replace(/\s+/g, ' ').trim() || UNTITLED_HEADING;
    const id = slugger.slug(text);
    heading.id = id;
    headings.push({ id, text, level: Number(heading.tagName[1]) });
  }

  // 9: in-document links follow the ids they point at.
  const currentId = (written: string): string | null => {
    const direct = ids.get(written);
    if (direct) return direct.id;
    const decoded = decodePercent(written);
    return decoded === null ? null : (ids.get(decoded)?.id ?? null);
  };
  for (let i = 0; i < links.length; i++) {
    const href = links[i].getAttribute('href');
    if (href === null || !href.startsWith('#')) continue;
    const id = currentId(href.slice(1));
    if (id !== null) links[i].setAttribute('href', '#' + encodeURIComponent(id));
  }
  for (const element of root.querySelectorAll('[aria-describedby]')) {
    const mapped = element
      .getAttribute('aria-describedby')!
      .split(/\s+/)
      .filter(Boolean)
      .map((id) => currentId(id) ?? id);
    element.setAttribute('aria-describedby', mapped.join(' '));
  }

  return { markers, headings };
}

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
