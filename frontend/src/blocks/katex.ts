// The mathematics pass: every formula marked by the renderer is typeset in
// document order, with limits on size and count, yielding to the page every
// twelve formulas. A formula that does not parse keeps its source. The
// typesetter is loaded only for documents that have formulas.

import { nextTurn } from '../ui/dom';
import { announceChange } from './highlighted';

export const FORMULA_SOURCE_LIMIT = 10_000;
export const FORMULA_LIMIT = 500;
const YIELD_EVERY = 12;
export const FORMULA_TOO_LARGE = '公式过长或过多，保留源码';
export const FORMULA_PARSE_ERROR = '公式无法解析，已保留源码';
export const TYPESETTER_UNAVAILABLE = '公式组件未能加载，已保留源码';

type Katex = typeof import('katex').default;

const passes = new WeakMap<Element, Promise<void>>();
let katexModule: Promise<Katex> | null = null;

function loadKatex(): Promise<Katex> {
  katexModule ??= Promise.all([import('katex'), import('./katex-style')]).then(([module]) => module.default);
  katexModule.catch(() => {
    katexModule = null;
  });
  return katexModule;
}

/** The promise of the container's latest mathematics pass; printing waits for it. */
export function mathPass(container: Element): Promise<void> {
  return passes.get(container) ?? Promise.resolve();
}

function keepSource(element: HTMLElement, source: string, title: string): void {
  element.textContent = source;
  element.classList.add('math-error');
  element.title = title;
}

/** The formulas under `root` still waiting for the typesetter, in document order. */
export function formulasIn(root: ParentNode): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>('.math-source'));
}

/**
 * Typesets the container's formulas, or the given ones of them, the first
 * being formula number `firstIndex` of the document. A pass for some
 * formulas of the container adds to the passes before it; a pass for all of
 * them takes their place. A formula that left the page is skipped.
 */
export function typesetMath(container: HTMLElement, formulas?: HTMLElement[], firstIndex = 0): Promise<void> {
  const elements = formulas ?? (Array.from(container.getElementsByClassName('math-source')) as HTMLElement[]);
  const previous = formulas ? passes.get(container) : undefined;
  if (elements.length === 0) {
    const done = previous ?? Promise.resolve();
    passes.set(container, done);
    return done;
  }
  const pass = (async () => {
    let katex: Katex;
    try {
      katex = await loadKatex();
    } catch {
      for (const element of elements) {
        if (container.contains(element)) element.title = TYPESETTER_UNAVAILABLE;
      }
      return;
    }
    for (let index = 0; index < elements.length; index++) {
      const element = elements[index];
      if (container.contains(element)) {
        const source = element.textContent ?? '';
        if (source.length > FORMULA_SOURCE_LIMIT || firstIndex + index >= FORMULA_LIMIT) {
          keepSource(element, source, FORMULA_TOO_LARGE);
        } else {
          try {
            katex.render(source, element, {
              displayMode: element.classList.contains('math-display'),
              trust: false,
              throwOnError: true,
              maxExpand: 200,
              maxSize: 20,
              strict: 'ignore',
              output: 'htmlAndMathml',
            });
            element.classList.remove('math-source');
          } catch {
            keepSource(element, source, FORMULA_PARSE_ERROR);
          }
        }
      }
      if ((index + 1) % YIELD_EVERY === 0) await nextTurn();
    }
    announceChange(container);
  })();
  const all = previous ? Promise.all([previous, pass]).then(() => undefined) : pass;
  passes.set(container, all);
  return all;
}
