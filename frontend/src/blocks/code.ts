// Code blocks: a language label, a wrap switch and a copy button on every
// block, syntax highlighting within a budget per render, and runs of lines
// for a block too long to highlight. Highlighting waits for its grammar and
// one turn of the event loop, and writes only into a block that is still part
// of the rendered document.

import { icon } from '../ui/icons';
import { nextTurn } from '../ui/dom';
import { splitIntoRuns } from './code-runs';
import { copyText } from './copy';
import { announceChange } from './highlighted';
import { grammarName, hasGrammar, loadHighlighter, registerGrammar } from './languages';

export const BLOCK_HIGHLIGHT_LIMIT = 50_000;
export const RENDER_HIGHLIGHT_BUDGET = 300_000;
const COPY_RESET_MS = 1800;

export function codeLanguage(code: Element): string {
  for (const name of code.classList) {
    if (name.startsWith('language-')) return name.slice('language-'.length).toLowerCase();
  }
  return '';
}

let template: HTMLTemplateElement | null = null;

/** The label and buttons of a code block, cloned from one template. */
function controls(language: string): DocumentFragment {
  if (!template) {
    template = document.createElement('template');
    template.innerHTML =
      '<span class="code-language"></span>' +
      '<button type="button" class="wrap-code" aria-label="切换代码自动换行" aria-pressed="false">换行</button>' +
      `<button type="button" class="copy-code" aria-label="复制代码" title="复制代码">${icon('copy')}</button>`;
  }
  const fragment = template.content.cloneNode(true) as DocumentFragment;
  fragment.firstElementChild!.textContent = language || 'text';
  return fragment;
}

/** A code block that highlighting may take: a grammar is known and the block is within the limit of one block. */
export interface CodeEntry {
  code: HTMLElement;
  name: string;
  length: number;
  /** Whether the budget of the document's render gave it highlighting. */
  highlighted: boolean;
}

export interface EnhancedCode {
  entries: CodeEntry[];
  /** What is left of the render's highlighting budget after these blocks. */
  budget: number;
}

/**
 * Adds the controls to every code block under `root` and starts highlighting
 * within the budget, which the blocks before `root` in the document may have
 * used in part. `container` is the rendered document the blocks will be part
 * of when highlighting writes.
 */
export function enhanceCodeBlocks(root: ParentNode, container: Element, budget = RENDER_HIGHLIGHT_BUDGET): EnhancedCode {
  const entries: CodeEntry[] = [];
  for (const code of root.querySelectorAll<HTMLElement>('pre > code')) {
    const pre = code.parentElement!;
    const language = codeLanguage(code);
    pre.prepend(controls(language));
    const text = code.textContent ?? '';
    const length = text.length;
    if (length > BLOCK_HIGHLIGHT_LIMIT) {
      splitIntoRuns(code, text);
      continue;
    }
    const name = grammarName(language);
    if (!hasGrammar(name)) continue;
    const highlighted = length <= budget;
    entries.push({ code, name, length, highlighted });
    if (!highlighted) continue;
    budget -= length;
    void highlightBlock(code, name, container);
  }
  return { entries, budget };
}

/**
 * The highlighting of a block that stays while the rest of the document is
 * rendered again, after the budget moved: highlighted afresh, or back to
 * plain text.
 */
export function setHighlighted(entry: CodeEntry, highlighted: boolean, container: Element): void {
  if (entry.highlighted === highlighted) return;
  entry.highlighted = highlighted;
  if (highlighted) {
    withdrawn.delete(entry.code);
    void highlightBlock(entry.code, entry.name, container);
  } else {
    withdrawn.add(entry.code);
    entry.code.textContent = entry.code.textContent ?? '';
    entry.code.classList.remove('hljs');
    announceChange(container);
  }
}

/** Blocks whose highlighting was taken back while it was still on its way. */
const withdrawn = new WeakSet<HTMLElement>();

async function highlightBlock(code: HTMLElement, name: string, container: Element): Promise<void> {
  try {
    const { highlighter, grammar } = await loadHighlighter(name);
    await nextTurn();
    if (!container.contains(code) || withdrawn.has(code)) return;
    registerGrammar(highlighter, name, grammar);
    const result = highlighter.highlight(code.textContent ?? '', { language: name, ignoreIllegals: true });
    code.innerHTML = result.value;
    code.classList.add('hljs');
    announceChange(container);
  } catch {
    // A grammar that cannot load leaves the block plain.
  }
}

async function copyBlock(button: HTMLButtonElement): Promise<void> {
  const code = button.closest('pre')?.querySelector(':scope > code');
  try {
    await copyText(code?.textContent ?? '');
    button.innerHTML = icon('check');
    button.setAttribute('aria-label', '已复制');
    button.title = '已复制';
    setTimeout(() => {
      button.innerHTML = icon('copy');
      button.setAttribute('aria-label', '复制代码');
      button.title = '复制代码';
    }, COPY_RESET_MS);
  } catch {
    button.setAttribute('aria-label', '复制失败，请选中代码复制');
    button.title = '复制失败，请选中代码复制';
  }
}

/** Handles the wrap and copy buttons of every block in the container. */
export function installCodeBlockControls(container: HTMLElement): void {
  container.addEventListener('click', (event) => {
    const target = event.target as Element | null;
    const button = target?.closest?.('button');
    if (!button || !container.contains(button)) return;
    if (button.classList.contains('wrap-code')) {
      const pre = button.closest('pre');
      if (!pre) return;
      const wrapped = pre.classList.toggle('code-wrapped');
      button.setAttribute('aria-pressed', String(wrapped));
    } else if (button.classList.contains('copy-code')) {
      void copyBlock(button as HTMLButtonElement);
    }
  });
}
