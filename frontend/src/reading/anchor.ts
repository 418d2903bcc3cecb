// Jumping to a heading or anchor of the rendered document. It depends on the
// landing alone, so that the outline, links and commands can all use it
// without depending on each other.

import { rendering, renderSettled } from '../render/jobs';
import { prefersReducedMotion } from '../ui/motion';
import { landOn } from './landing';

/**
 * Brings a heading or anchor of the document into view. A long document
 * still being put in place may not hold it yet: it is looked for again once
 * that render ends, unless another render has taken its place.
 */
export function scrollToAnchor(id: string, waitForRender = true): void {
  const article = document.getElementById('markdown');
  if (!article) return;
  const inArticle = (candidate: string) => {
    const element = document.getElementById(candidate);
    return element && article.contains(element) ? element : null;
  };
  const target = inArticle(id) ?? inArticle(`md-${id}`);
  if (!target) {
    if (waitForRender && rendering(article)) {
      void renderSettled(article).then(() => {
        if (!rendering(article)) scrollToAnchor(id, false);
      });
    }
    return;
  }
  for (let parent = target.parentElement; parent && parent !== article; parent = parent.parentElement) {
    if (parent instanceof HTMLDetailsElement) parent.open = true;
  }
  // Images and long-document blocks above the target take their height
  // only after the jump; the landing keeps the target at the top meanwhile.
  // A long document lays out only what is near the view, so its heights on
  // the way are estimates: there the jump is immediate.
  landOn(target, 0, !prefersReducedMotion() && !article.classList.contains('large-document'));
}
