// Links inside the rendered document. The view takes over every click on a
// link: in-document anchors scroll, web and mail links open outside the page,
// relative Markdown links open the linked document in the desktop program,
// and nothing else is followed.

import * as binding from '../bridge/binding';
import { acceptDocument, runExclusive } from '../document/session';
import { platform } from '../platform';
import { landOn } from '../reading/landing';
import { state } from '../state';
import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';

export const ANCHOR_UNREADABLE = '这个章节链接无法识别。';
export const EXTERNAL_FAILED = '无法打开链接。';
export const RELATIVE_DESKTOP_ONLY = '相对文档链接请在桌面版打开；浏览器中可手动选择目标文件。';
export const UNSUPPORTED_LINK = '此链接类型暂不支持。支持网页、邮件及相对 Markdown 链接。';

const EXTERNAL = /^(?:https?:\/\/|mailto:)/i;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const MARKDOWN_PATH = /\.(?:md|markdown|mdown|mkd)$/i;

export type LinkKind = 'none' | 'anchor' | 'external' | 'relative-markdown' | 'unsupported';

export function classifyLink(href: string): LinkKind {
  if (href === '') return 'none';
  if (href.startsWith('#')) return 'anchor';
  if (EXTERNAL.test(href)) return 'external';
  const relative = !SCHEME.test(href) && !href.startsWith('//') && !href.startsWith('/') && !href.startsWith('\\');
  // The path is what comes before the query or fragment.
  if (relative && MARKDOWN_PATH.test(href.split(/[?#]/, 1)[0])) return 'relative-markdown';
  return 'unsupported';
}

function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Brings a heading or anchor of the document into view. */
export function scrollToAnchor(id: string): void {
  const article = byId('markdown');
  const inArticle = (candidate: string) => {
    const element = document.getElementById(candidate);
    return element && article.contains(element) ? element : null;
  };
  const target = inArticle(id) ?? inArticle(`md-${id}`);
  if (!target) return;
  for (let parent = target.parentElement; parent && parent !== article; parent = parent.parentElement) {
    if (parent instanceof HTMLDetailsElement) parent.open = true;
  }
  // Images and long-document blocks above the target take their height
  // only after the jump; the landing keeps the target at the top meanwhile.
  // A long document lays out only what is near the view, so its heights on
  // the way are estimates: there the jump is immediate.
  landOn(target, 0, !prefersReducedMotion() && !article.classList.contains('large-document'));
}

function followRelative(href: string): void {
  if (!platform.native || state.sourceKind !== 'native') {
    showToast(RELATIVE_DESKTOP_ONLY);
    return;
  }
  void runExclusive(async () => {
    await state.dirtyReports;
    const doc = await binding.openRelative(href);
    if (!doc) return;
    acceptDocument(doc, 'native', false);
    const hash = href.indexOf('#');
    if (hash === -1) return;
    try {
      scrollToAnchor(decodeURIComponent(href.slice(hash + 1)));
    } catch {
      // an undecodable fragment only leaves the document at its start
    }
  });
}

export function activateLink(href: string): void {
  switch (classifyLink(href)) {
    case 'none':
      return;
    case 'anchor':
      try {
        scrollToAnchor(decodeURIComponent(href.slice(1)));
      } catch {
        showToast(ANCHOR_UNREADABLE);
      }
      return;
    case 'external':
      if (platform.native) binding.openExternal(href).catch(() => showToast(EXTERNAL_FAILED));
      else window.open(href, '_blank', 'noopener,noreferrer');
      return;
    case 'relative-markdown':
      followRelative(href);
      return;
    case 'unsupported':
      showToast(UNSUPPORTED_LINK);
  }
}

export function installLinkHandling(article: HTMLElement): void {
  article.addEventListener('click', (event) => {
    // Image-map areas are links too; no click inside the document may leave the page.
    const link = (event.target as Element | null)?.closest?.('a, area');
    if (!link || !article.contains(link)) return;
    event.preventDefault();
    activateLink((link.getAttribute('href') ?? '').trim());
  });
}
