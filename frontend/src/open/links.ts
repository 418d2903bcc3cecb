// Links inside the rendered document. The view takes over every click on a
// link: in-document anchors scroll, web and mail links open outside the page,
// relative Markdown links open the linked document in the desktop program,
// and nothing else is followed.

import * as binding from '../bridge/binding';
import { acceptDocument, runExclusive } from '../document/session';
import { isMarkdownName, decodePercent } from '../paths';
import { platform } from '../platform';
import { scrollToAnchor } from '../reading/anchor';
import { state } from '../state';
import { showToast } from '../ui/toast';

export const ANCHOR_UNREADABLE = '这个章节链接无法识别。';
export const EXTERNAL_FAILED = '无法打开链接。';
export const RELATIVE_DESKTOP_ONLY = '相对文档链接请在桌面版打开；浏览器中可手动选择目标文件。';
export const UNSUPPORTED_LINK = '此链接类型暂不支持。支持网页、邮件及相对 Markdown 链接。';

const EXTERNAL = /^(?:https?:\/\/|mailto:)/i;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

export type LinkKind = 'none' | 'anchor' | 'external' | 'relative-markdown' | 'unsupported';

export function classifyLink(href: string): LinkKind {
  if (href === '') return 'none';
  if (href.startsWith('#')) return 'anchor';
  if (EXTERNAL.test(href)) return 'external';
  const relative = !SCHEME.test(href) && !href.startsWith('//') && !href.startsWith('/') && !href.startsWith('\\');
  // The path is what comes before the query or fragment.
  if (relative && isMarkdownName(href.split(/[?#]/, 1)[0])) return 'relative-markdown';
  return 'unsupported';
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
    // An undecodable fragment only leaves the document at its start.
    const anchor = decodePercent(href.slice(hash + 1));
    if (anchor !== null) scrollToAnchor(anchor);
  });
}

export function activateLink(href: string): void {
  switch (classifyLink(href)) {
    case 'none':
      return;
    case 'anchor': {
      const anchor = decodePercent(href.slice(1));
      if (anchor === null) showToast(ANCHOR_UNREADABLE);
      else scrollToAnchor(anchor);
      return;
    }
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
