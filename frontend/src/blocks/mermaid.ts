// The diagram pass: every Mermaid code block is wrapped into a diagram view
// with its source folded below, and drawn as an image, one diagram at a time
// through a single queue. Diagrams with configuration or external resources
// are not drawn. Work of an older pass, or for a block that left the page,
// is dropped.

import type { Mermaid } from 'mermaid';
import { nextTurn } from '../ui/dom';
import { DiagramCache } from './diagram-cache';
import { announceChange } from './highlighted';

export const DIAGRAM_LIMIT = 30;
export const DIAGRAM_SOURCE_LIMIT = 50_000;
export const TOO_MANY_DIAGRAMS = '图表过多或内容过长，已保留源码。单篇最多绘制 30 张图表。 ';
export const UNSAFE_DIAGRAM = '此图表包含自定义配置或外部资源，暂以源码展示。';
export const DIAGRAM_SYNTAX_ERROR = 'Mermaid 语法无法解析，请检查下方源码。';
export const DIAGRAM_DISPLAY_ERROR = '图表显示失败，可展开源码查看。';

const INIT_DIRECTIVE = /%%[ \t]*\{/;
const CONFIG_BLOCK = /^[ \t]*---/m;
const RESOURCE_SHAPE = /@\{[^}]*\b(?:img|icon)[ \t]*:[^}]*\}/;
const RESOURCE_ATTRIBUTE = /\b(?:href|src)[ \t]*=/i;
// Actor links of sequence diagrams: web addresses, drawn as a pop-up menu
// whose handler Mermaid writes as an inline script attribute.
const ACTOR_LINKS = /^[ \t]*links?[ \t]+[^:\n]*:/m;

/** Whether a diagram source asks for configuration or outside resources. */
export function isUnsafeDiagram(source: string): boolean {
  return (
    INIT_DIRECTIVE.test(source) ||
    CONFIG_BLOCK.test(source) ||
    RESOURCE_SHAPE.test(source) ||
    RESOURCE_ATTRIBUTE.test(source) ||
    ACTOR_LINKS.test(source)
  );
}

let generation = 0;
/** The pass that last took each diagram; work of an older pass for it is dropped. */
const sectionPasses = new WeakMap<HTMLElement, number>();
const wrappers = new WeakMap<HTMLPreElement, HTMLElement>();
const cache = new DiagramCache();
let queue: Promise<void> = Promise.resolve();
let mermaidModule: Promise<Mermaid> | null = null;

/** The queue of diagram work; printing waits for it. */
export function diagramQueue(): Promise<void> {
  return queue;
}

function loadMermaid(): Promise<Mermaid> {
  mermaidModule ??= import('mermaid').then((module) => module.default);
  mermaidModule.catch(() => {
    mermaidModule = null;
  });
  return mermaidModule;
}

function prefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}

/** The Mermaid theme that matches the page theme. */
export function mermaidTheme(): string {
  const theme = document.documentElement.dataset.theme;
  return theme === 'dark' || (theme === 'system' && prefersDark()) ? 'dark' : 'default';
}

function wrap(pre: HTMLPreElement): HTMLElement {
  const known = wrappers.get(pre);
  if (known) return known;
  const owner = pre.ownerDocument;
  const section = owner.createElement('section');
  section.className = 'mermaid-block';
  const view = owner.createElement('div');
  view.className = 'diagram-view';
  view.setAttribute('aria-live', 'polite');
  const details = owner.createElement('details');
  details.className = 'diagram-source';
  const summary = owner.createElement('summary');
  summary.textContent = 'Mermaid 源码';
  pre.replaceWith(section);
  details.append(summary, pre);
  section.append(view, details);
  wrappers.set(pre, section);
  return section;
}

function refuse(section: HTMLElement, message: string): void {
  const view = section.querySelector<HTMLElement>(':scope > .diagram-view')!;
  view.textContent = message;
  view.classList.add('diagram-error');
  const details = section.querySelector<HTMLDetailsElement>(':scope > .diagram-source');
  if (details) details.open = true;
}

/**
 * Gives a drawn diagram its natural size. Mermaid draws responsive SVG (100 %
 * wide), which as an image would stretch to the whole column.
 */
export function withNaturalSize(svg: string): string {
  const open = /^\s*<svg\b[^>]*>/.exec(svg);
  if (!open) return svg;
  const viewBox = /\sviewBox="\s*[-\d.e]+[\s,]+[-\d.e]+[\s,]+([\d.e]+)[\s,]+([\d.e]+)\s*"/.exec(open[0]);
  if (!viewBox) return svg;
  const tag = open[0]
    .replace(/\s(?:width|height)="[^"]*"/g, '')
    .replace(/<svg\b/, `<svg width="${Number(viewBox[1])}" height="${Number(viewBox[2])}"`);
  return tag + svg.slice(open[0].length);
}

function diagramImage(owner: Document, svg: string): HTMLImageElement {
  const image = owner.createElement('img');
  image.className = 'mermaid-image';
  image.alt = 'Mermaid 图表（源码可在下方展开）';
  image.title = '点击放大图表';
  image.tabIndex = 0;
  image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
  return image;
}

/** A diagram that waits to be drawn. */
export interface PendingDiagram {
  section: HTMLElement;
  view: HTMLElement;
  source: string;
  /** Its number among the diagrams of the whole document. */
  index: number;
}

/** The Mermaid code blocks under `root`, in document order. */
export function mermaidBlocks(root: ParentNode): NodeListOf<HTMLElement> {
  return root.querySelectorAll<HTMLElement>('pre > code.language-mermaid');
}

/**
 * Wraps every Mermaid block under `root` into its diagram view, the first of
 * them being diagram number `firstIndex` of the document, and refuses those
 * past the limits. Returns the diagrams to draw.
 */
export function prepareDiagrams(root: ParentNode, firstIndex = 0): PendingDiagram[] {
  const pending: PendingDiagram[] = [];
  mermaidBlocks(root).forEach((code, offset) => {
    const index = firstIndex + offset;
    const pre = code.parentElement as HTMLPreElement;
    const section = wrap(pre);
    const view = section.querySelector<HTMLElement>(':scope > .diagram-view')!;
    view.textContent = '正在绘制图表…';
    view.classList.remove('diagram-error');
    const source = code.textContent ?? '';
    if (index >= DIAGRAM_LIMIT || source.length > DIAGRAM_SOURCE_LIMIT) {
      refuse(section, TOO_MANY_DIAGRAMS);
      return;
    }
    if (isUnsafeDiagram(source)) {
      refuse(section, UNSAFE_DIAGRAM);
      return;
    }
    pending.push({ section, view, source, index });
  });
  return pending;
}

/** Draws the prepared diagrams of the container, one at a time through the queue. */
export function queueDiagrams(container: HTMLElement, pending: readonly PendingDiagram[]): void {
  generation += 1;
  const pass = generation;
  const theme = mermaidTheme();
  for (const { section } of pending) sectionPasses.set(section, pass);
  const isCurrent = (section: HTMLElement) => sectionPasses.get(section) === pass && container.contains(section);

  for (const { section, view, source, index } of pending) {
    const step = async () => {
      if (!isCurrent(section)) return;
      await nextTurn();
      if (!isCurrent(section)) return;
      const key = DiagramCache.key(theme, source);
      let svg = cache.get(key);
      if (svg === undefined) {
        try {
          const mermaid = await loadMermaid();
          mermaid.initialize({
            startOnLoad: false,
            securityLevel: 'strict',
            htmlLabels: false,
            theme: theme as 'dark' | 'default',
            suppressErrorRendering: true,
            maxTextSize: 50_000,
            maxEdges: 500,
            fontFamily: 'system-ui, sans-serif',
          });
          const result = await mermaid.render(`ombrel-diagram-${pass}-${index}`, source);
          svg = withNaturalSize(result.svg);
          cache.set(key, svg);
        } catch {
          if (isCurrent(section)) refuse(section, DIAGRAM_SYNTAX_ERROR);
          return;
        }
      }
      if (!isCurrent(section)) return;
      const image = diagramImage(view.ownerDocument, svg);
      image.addEventListener('load', () => announceChange(container), { once: true });
      image.addEventListener('error', () => refuse(section, DIAGRAM_DISPLAY_ERROR), { once: true });
      view.replaceChildren(image);
    };
    queue = queue.then(step).catch(() => undefined);
  }
}

/** Draws every Mermaid block of the container. */
export function drawDiagrams(container: HTMLElement): void {
  queueDiagrams(container, prepareDiagrams(container));
}
