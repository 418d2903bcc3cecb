// Renders the text the view holds into the reading area, shows the
// unclosed-section notice, and announces the render with its headings and
// character count to what is derived from it (outline, progress, counts).
// A long text that cannot be rendered in part is rendered progressively: its
// first screen is announced as soon as it is in place, the status bar shows
// how far the rest has come, and the complete render is announced again.
// An edit made while such a render is under way waits for it to end and is
// then rendered in part, rather than starting the whole text over.

import { state } from '../state';
import { byId } from '../ui/dom';
import { applyCodeWrap } from '../ui/preferences';
import { LONG_ARTICLE_CLASS } from './boxes';
import { wakeNearView } from './waking';
import { countCharacters } from './count';
import { VIEW_CHROME } from './segments';
import type { RenderResult } from './pipeline';
import { rendering } from './jobs';
import { cancelProgressive, previewLead, PROGRESSIVE_LENGTH, renderProgressively } from './progressive';
import { updateInPart, updateMarkdown } from './update';
import { announceRendered } from './rendered';

/**
 * Above this length the article lays out only the blocks near the view, so
 * that opening a long document does not hold the page for seconds.
 */
export const LARGE_DOCUMENT = 300_000;

export function unclosedNotice(unclosed: number): string {
  return `文档中有 ${unclosed} 处未闭合的折叠区域，已展开显示。原文件未改动。`;
}

/**
 * Counts the article's own text. The labels and buttons the view adds to code
 * blocks and diagrams are not part of what the reader reads; each stands
 * apart from its neighbours' words, so its count is taken off the total.
 */
export function countArticle(article: HTMLElement): number {
  let count = countCharacters(article.textContent ?? '');
  for (const chrome of article.querySelectorAll(VIEW_CHROME)) count -= countCharacters(chrome.textContent ?? '');
  return Math.max(0, count);
}

/** The status bar's sign of a progressive render: how much of the document is in place. */
export function renderingText(share: number): string {
  return `正在排版全文 ${Math.floor(share * 100)}%`;
}

function showRendering(share: number | null): void {
  const sign = byId('render-status');
  sign.hidden = share === null;
  sign.textContent = share === null ? '' : renderingText(share);
  const article = byId('markdown');
  if (share === null) article.removeAttribute('aria-busy');
  else article.setAttribute('aria-busy', 'true');
}

function show(result: RenderResult): void {
  wakeNearView(byId('markdown'));
  const notice = byId('document-notice');
  notice.hidden = result.unclosed === 0;
  notice.textContent = result.unclosed === 0 ? '' : unclosedNotice(result.unclosed);
  announceRendered({ headings: result.headings, characters: result.characters, headingsChanged: result.headingsChanged });
}

/** Set when the editor's text changed during a progressive render: it is rendered once that render ends. */
let editWaiting = false;

/**
 * Renders the editor's text after an edit. A progressive render under way is
 * of the same document (opening or replacing a document renders at once),
 * so the edit waits for it: starting over would drop the rest of its work,
 * and until the article is complete there is no index to keep its blocks by,
 * so the view would go back to the document's first screen on every pause
 * in typing. Once the article is complete the edit is rendered in part.
 */
export function renderEdit(): void {
  if (rendering(byId('markdown'))) {
    editWaiting = true;
    return;
  }
  renderCurrent();
}

/**
 * Shows the first screen of a long document whose leading piece reached the
 * page ahead of the rest of its text; the status bar says that the rest is
 * on its way. The render of the whole document takes it over.
 */
export function renderLead(lead: string, assetBase: string): void {
  const article = byId('markdown');
  const result = previewLead(lead, article, assetBase, applyCodeWrap);
  if (!result) return;
  article.classList.add(LONG_ARTICLE_CLASS);
  showRendering(0);
  show(result);
}

export function renderCurrent(): void {
  editWaiting = false;
  const doc = state.currentDocument;
  if (!doc) return;
  const article = byId('markdown');
  const text = state.editorText;
  article.classList.toggle(LONG_ARTICLE_CLASS, text.length > LARGE_DOCUMENT);
  // A newer text takes the place of a render still under way.
  cancelProgressive(article);
  showRendering(null);
  // Only the blocks an edit touched are rendered again when that gives the
  // same article as a whole render; the code-wrap preference is applied to
  // what is new before it joins the page.
  if (text.length <= PROGRESSIVE_LENGTH) {
    show(updateMarkdown(text, article, doc.assetBase, applyCodeWrap));
    return;
  }
  const inPart = updateInPart(text, article, doc.assetBase, applyCodeWrap);
  if (inPart) {
    show(inPart);
    return;
  }
  showRendering(0);
  renderProgressively(text, article, doc.assetBase, applyCodeWrap, {
    firstScreen: show,
    progress(share) {
      wakeNearView(article);
      showRendering(share);
    },
    done(result) {
      showRendering(null);
      show(result);
      if (editWaiting) renderCurrent();
    },
    // An edit that waited is rendered still: its text may well render.
    failed() {
      showRendering(null);
      if (editWaiting) renderCurrent();
    },
  });
}
