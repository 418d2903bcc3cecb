// The steps that turn sanitised HTML into the reading view's document: source
// markers for linked scrolling, anchor ids that cannot collide with the
// page's own, the front matter box, inert task boxes, policed images, safe
// links, scrollable tables, heading ids for the outline and in-document links
// that follow the renamed ids. All steps work on the detached tree before the
// page adopts it.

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

export function imageLoadFailedText(source: string): string {
  let shown = source;
  try {
    shown = decodeURIComponent(source);
  } catch {
    // keep the source as written
  }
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

interface PostprocessInput {
  root: DocumentFragment;
  markerPrefix: string;
  markerOffsets: number[];
  frontMatter: FrontMatter | null;
  assetBase: string;
}

interface PostprocessResult {
  markers: SourceMarker[];
  headings: Heading[];
}

export function postprocess(input: PostprocessInput): PostprocessResult {
  const { root, markerOffsets } = input;
  const owner = (root.ownerDocument ?? document) as Document;

  // 1: source markers. They carry the render's random prefix as classes, which
  // no document can guess; a class costs the sanitiser far less than an id.
  const markerSlots: (HTMLElement | undefined)[] = new Array(markerOffsets.length);
  const { markerPrefix } = input;
  for (const element of root.querySelectorAll<HTMLElement>(`span.${markerPrefix}`)) {
    const name = element.className;
    const n = Number(name.slice(name.lastIndexOf('-') + 1));
    if (name !== `${markerPrefix} ${markerPrefix}-${n}` || n >= markerSlots.length || markerSlots[n] !== undefined) continue;
    element.className = 'source-position';
    element.setAttribute('aria-hidden', 'true');
    markerSlots[n] = element;
  }
  const markers: SourceMarker[] = [];
  markerSlots.forEach((element, n) => {
    if (element) markers.push({ offset: markerOffsets[n], element });
  });

  // 2: anchor ids, and the first element for every id as written.
  const ids = new Map<string, Element>();
  for (const element of root.querySelectorAll<HTMLElement>('[id]')) {
    const id = element.id;
    const written = id.startsWith(ID_PREFIX) ? id.slice(ID_PREFIX.length) : id;
    element.id = ANCHOR_PREFIX + written;
    if (!ids.has(written)) ids.set(written, element);
  }

  // 3: front matter, closed, first in the document.
  if (input.frontMatter) {
    const { title, error, source } = input.frontMatter;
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
    root.prepend(details);
  }

  // 4: task boxes are shown, never edited; other inputs go.
  for (const input of root.querySelectorAll('input')) {
    if (input.type === 'checkbox') {
      input.disabled = true;
      input.closest('li')?.classList.add('task-item');
    } else {
      input.remove();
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
  for (const link of root.querySelectorAll('a')) {
    link.setAttribute('rel', 'noopener noreferrer');
    link.removeAttribute('target');
    const href = link.getAttribute('href');
    if (href !== null && UNSAFE_LINK.test(href.trim())) link.removeAttribute('href');
  }

  // 7: tables scroll sideways inside a labelled region.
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
    for (const cell of table.querySelectorAll('td')) {
      const only = cell.firstChild;
      const text = (only !== null && only === cell.lastChild && only.nodeType === Node.TEXT_NODE ? (only as Text).data : cell.textContent ?? '').trim();
      if (text.length > 0 && text.length <= 28 && COMPACT_CELL.test(text) && !cell.querySelector('br')) {
        cell.classList.add('compact-cell');
      }
    }
  }

  // 8: heading ids for the outline and for links.
  const slugger = new Slugger();
  const headings: Heading[] = [];
  for (const heading of root.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6')) {
    const text = (heading.textContent ?? '').replace(/\s+/g, ' ').trim() || UNTITLED_HEADING;
    const id = slugger.slug(text);
    heading.id = id;
    headings.push({ id, text, level: Number(heading.tagName[1]) });
  }

  // 9: in-document links follow the ids they point at.
  const currentId = (written: string): string | null => {
    const direct = ids.get(written);
    if (direct) return direct.id;
    try {
      const decoded = decodeURIComponent(written);
      return ids.get(decoded)?.id ?? null;
    } catch {
      return null;
    }
  };
  for (const link of root.querySelectorAll<HTMLAnchorElement>('a[href^="#"]')) {
    const id = currentId(link.getAttribute('href')!.slice(1));
    if (id !== null) link.setAttribute('href', '#' + encodeURIComponent(id));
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
