// The print copy: a clone of the rendered article prepared for paper, in a
// section "print-root" at the end of the body. It is built after diagrams,
// formulas and fonts are ready; the view's own controls and markers are
// taken out, the article's boxes unwrapped, folded parts opened, long tables
// and paragraphs made whole again and find highlights removed; images load
// eagerly and those that do not arrive in time are replaced by a line that
// names them. Outside printing the copy sits off-screen, and it stays until
// the next preparation replaces it.

import { mathPass } from '../blocks/katex';
import { diagramQueue } from '../blocks/mermaid';
import { HIT_CLASS } from '../editor/find-search';
import { joinBoxes } from '../render/boxes';
import { joinRuns } from '../render/paragraph-runs';
import { joinParts } from '../render/table-parts';
import { nextTurn } from '../ui/dom';
import { missingImageText } from './rules';

export const PRINT_ROOT = 'print-root';
/** The longest wait for the copy's images, all together. */
export const IMAGE_WAIT_MS = 8000;

/** What the copy must not carry: view controls, source markers, diagram sources, the front matter box. */
const VIEW_ONLY = 'button, .source-position, .code-language, .diagram-source, details.front-matter';

export interface PrintCopy {
  root: HTMLElement;
  /** Images that could not be shown, before and during the preparation. */
  missing: number;
}

/** Takes the view's additions out of a detached clone of the article. */
export function cleanClone(clone: HTMLElement): void {
  clone.removeAttribute('id');
  for (const element of clone.querySelectorAll(VIEW_ONLY)) element.remove();
  for (const details of clone.querySelectorAll('details')) details.setAttribute('open', '');
  joinBoxes(clone);
  joinParts(clone);
  joinRuns(clone);
  const touched = new Set<Node>();
  for (const mark of clone.querySelectorAll(`mark.${HIT_CLASS}`)) {
    const parent = mark.parentNode;
    if (!parent) continue;
    mark.replaceWith(...mark.childNodes);
    touched.add(parent);
  }
  // A highlight split its text node; joined again the copy reads as the text did.
  for (const parent of touched) parent.normalize();
}

function settled(image: HTMLImageElement, deadline: Promise<void>): Promise<void> {
  if (image.complete) return Promise.resolve();
  return Promise.race([
    deadline,
    new Promise<void>((resolve) => {
      image.addEventListener('load', () => resolve(), { once: true });
      image.addEventListener('error', () => resolve(), { once: true });
    }),
  ]);
}

/**
 * Loads every image of the copy and waits at most `waitMs` for all of them;
 * each that has not arrived by then is replaced by its missing-image line.
 * Resolves to the number replaced.
 */
export async function settleImages(root: HTMLElement, waitMs = IMAGE_WAIT_MS): Promise<number> {
  const images = [...root.querySelectorAll('img')];
  if (images.length === 0) return 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, waitMs);
  });
  for (const image of images) {
    image.loading = 'eager';
    image.decoding = 'async';
  }
  await Promise.all(images.map((image) => settled(image, deadline)));
  clearTimeout(timer);
  let missing = 0;
  for (const image of images) {
    if (image.complete && image.naturalWidth > 0) continue;
    const line = root.ownerDocument.createElement('p');
    line.className = 'print-missing-image';
    line.textContent = missingImageText(image.getAttribute('alt') ?? '');
    image.replaceWith(line);
    missing += 1;
  }
  return missing;
}

/** Waits for the passes that finish the rendered article: diagrams, formulas, then fonts. */
export async function articleSettled(article: HTMLElement): Promise<void> {
  await diagramQueue();
  await mathPass(article);
  await document.fonts?.ready;
}

/** Builds the print copy of the article, replacing an earlier one. */
export async function preparePrintCopy(article: HTMLElement, waitMs = IMAGE_WAIT_MS): Promise<PrintCopy> {
  await articleSettled(article);
  // Cloning, cleaning and attaching a long document each take a while; each
  // runs in a task of its own so that the page keeps answering in between.
  await nextTurn();
  const clone = article.cloneNode(true) as HTMLElement;
  await nextTurn();
  cleanClone(clone);
  await nextTurn();
  document.getElementById(PRINT_ROOT)?.remove();
  const root = document.createElement('section');
  root.id = PRINT_ROOT;
  root.append(clone);
  document.body.append(root);
  let missing = clone.querySelectorAll('.image-placeholder').length;
  missing += await settleImages(clone, waitMs);
  return { root, missing };
}
