// Very long paragraphs cut into runs. The engine lays out a paragraph's lines
// all at once, about 0.3 µs a character: a paragraph of some megabytes held
// the page for over a second before the first screen could show. A
// paragraph of more than `LONG_PARAGRAPH` characters is cut, between its
// words, into runs of about `RUN_CHARACTERS`: block boxes that the engine
// lays out only when they come near the view, sized by their characters
// until then. Each run begins on a line of its own; the paragraph's text,
// and so what find, copying and counting read, is the same. Every render of
// the same paragraph gives the same runs. The print copy joins them again.

export const PARAGRAPH_RUN_CLASS = 'paragraph-run';
/** The characters a run is cut after, at the next place between words. */
export const RUN_CHARACTERS = 32 * 1024;
/** A paragraph this long or shorter stays whole. */
export const LONG_PARAGRAPH = 2 * RUN_CHARACTERS;
/** A place a line may break after: a space or line end (not a no-break space), or a full-width mark or character of Chinese or Japanese text. */
const BREAK_AFTER = /[\t\n\f\r \u3000-\u303f\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]/g;

/** The characters of the paragraph, each element's text counted whole; stops counting past `LONG_PARAGRAPH`. */
function lengthOf(paragraph: Element): number {
  let length = 0;
  for (let node = paragraph.firstChild; node !== null && length <= LONG_PARAGRAPH; node = node.nextSibling) {
    length += node.nodeType === Node.TEXT_NODE ? (node as Text).length : (node.textContent ?? '').length;
  }
  return length;
}

/** Where at or after `wanted` the text may be cut: just after a place a line may break, or -1. */
export function cutPlace(text: string, wanted: number): number {
  BREAK_AFTER.lastIndex = Math.max(0, wanted - 1);
  const found = BREAK_AFTER.exec(text);
  return found === null ? -1 : found.index + 1;
}

/** Cuts `paragraph` into runs when it is longer than `LONG_PARAGRAPH`. */
export function cutIntoRuns(paragraph: HTMLElement): void {
  if (lengthOf(paragraph) <= LONG_PARAGRAPH) return;
  const owner = paragraph.ownerDocument;
  const runs: Node[][] = [];
  let run: Node[] = [];
  let size = 0;
  const close = () => {
    runs.push(run);
    run = [];
    size = 0;
  };
  for (const node of Array.from(paragraph.childNodes)) {
    if (node.nodeType !== Node.TEXT_NODE) {
      run.push(node);
      size += (node.textContent ?? '').length;
      if (size >= RUN_CHARACTERS) close();
      continue;
    }
    let text = (node as Text).data;
    for (let cut = cutPlace(text, RUN_CHARACTERS - size); cut !== -1 && cut < text.length; cut = cutPlace(text, RUN_CHARACTERS - size)) {
      run.push(owner.createTextNode(text.slice(0, cut)));
      close();
      text = text.slice(cut);
    }
    if (text.length > 0) {
      run.push(owner.createTextNode(text));
      size += text.length;
    }
  }
  if (run.length > 0) close();
  if (runs.length < 2) return;
  paragraph.replaceChildren(
    ...runs.map((nodes) => {
      const span = owner.createElement('span');
      span.className = PARAGRAPH_RUN_CLASS;
      span.append(...nodes);
      span.style.setProperty('--run-characters', String((span.textContent ?? '').length));
      return span;
    }),
  );
}

/**
 * Joins the runs of every paragraph under `root` again, so that paper shows
 * each paragraph unbroken. For the print copy, which is never on screen.
 */
export function joinRuns(root: Element): void {
  for (const span of root.querySelectorAll(`p > .${PARAGRAPH_RUN_CLASS}`)) span.replaceWith(...span.childNodes);
}

/**
 * Lays out the run around `element` for good, so that it can be scrolled to:
 * the engine does not place what a run not yet laid out holds.
 */
export function openEnclosingParagraphRun(element: Element): void {
  element.closest(`.${PARAGRAPH_RUN_CLASS}`)?.classList.add(`${PARAGRAPH_RUN_CLASS}-open`);
}
