// Renders the text the view holds into the reading area, shows the
// unclosed-section notice, and announces the render with its headings and
// character count to what is derived from it (outline, progress, counts).

import { state } from '../state';
import { byId } from '../ui/dom';
import { applyCodeWrap } from '../ui/preferences';
import { countCharacters } from './count';
import { VIEW_CHROME } from './segments';
import { updateMarkdown } from './update';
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

export function renderCurrent(): void {
  const doc = state.currentDocument;
  if (!doc) return;
  const article = byId('markdown');
  article.classList.toggle('large-document', state.editorText.length > LARGE_DOCUMENT);
  // Only the blocks an edit touched are rendered again when that gives the
  // same article as a whole render; the code-wrap preference is applied to
  // what is new before it joins the page.
  const result = updateMarkdown(state.editorText, article, doc.assetBase, applyCodeWrap);

  const notice = byId('document-notice');
  notice.hidden = result.unclosed === 0;
  notice.textContent = result.unclosed === 0 ? '' : unclosedNotice(result.unclosed);

  announceRendered({ headings: result.headings, characters: result.characters, headingsChanged: result.headingsChanged });
}
