// The pane layout controller: the outline's width and the editor's share of
// the workspace (stored across runs), the two resizers by pointer and by
// keyboard, and linked scrolling between the editor and the preview with its
// lazily built scroll map.

import { sourceMarkers } from '../render/pipeline';
import { state } from '../state';
import { byId } from '../ui/dom';
import { readStored, writeStored } from '../ui/preferences';
import {
  OUTLINE_DEFAULT,
  OUTLINE_MAX,
  OUTLINE_MIN,
  RATIO_DEFAULT,
  RATIO_MAX,
  RATIO_MIN,
  defaultFor,
  dragOutline,
  dragRatio,
  drawnOutlineWidth,
  parseStoredNumber,
  resizerKey,
  type ResizerKind,
} from './layout-rules';
import { onRender } from './rendered';
import { ScrollFollower, buildScrollMap, type Pair } from './scroll-map';

const OUTLINE_KEY = 'ombrel-outline-width';
const RATIO_KEY = 'ombrel-editor-ratio';
const LINKED_KEY = 'ombrel-linked-scroll';
const NARROW = '(max-width: 720px)';

let outlineWidth = OUTLINE_DEFAULT;
let editorRatio = RATIO_DEFAULT;
let linkedScroll = true;

interface CachedMap {
  pairs: Pair[];
  text: string;
  width: number;
}
let cachedMap: CachedMap | null = null;
let follower: ScrollFollower | null = null;

const root = () => document.documentElement;
const narrow = () => window.matchMedia(NARROW).matches;

function store(): void {
  writeStored(OUTLINE_KEY, String(outlineWidth));
  writeStored(RATIO_KEY, String(editorRatio));
}

/** Lays the panes out again from the current values. */
export function apply(): void {
  const workspace = document.querySelector<HTMLElement>('.workspace');
  if (!workspace) return;
  const stacked = narrow();
  root().style.setProperty('--outline-width', `${drawnOutlineWidth(outlineWidth, workspace.clientWidth)}px`);
  root().style.setProperty('--editor-ratio', `${editorRatio * 100}%`);

  const outlineResizer = byId('outline-resizer');
  outlineResizer.hidden = byId('outline').hidden || stacked;
  outlineResizer.setAttribute('aria-valuenow', String(Math.round(outlineWidth)));
  const editorResizer = byId('editor-resizer');
  editorResizer.hidden = byId('editor-pane').hidden;
  editorResizer.setAttribute('aria-valuenow', String(Math.round(editorRatio * 100)));
  editorResizer.setAttribute('aria-orientation', stacked ? 'horizontal' : 'vertical');
}

/** Drops the scroll map; the next linked scroll measures it again. */
export function invalidate(): void {
  cachedMap = null;
}

export function linked(): boolean {
  return linkedScroll;
}

export function setLinked(on: boolean): void {
  linkedScroll = on;
  writeStored(LINKED_KEY, String(on));
  follower?.clearGuards();
}

/** Restores the default widths, stores and applies them. */
export function reset(): void {
  outlineWidth = OUTLINE_DEFAULT;
  editorRatio = RATIO_DEFAULT;
  store();
  apply();
}

function scrollMap(): readonly Pair[] {
  const editor = byId<HTMLTextAreaElement>('editor');
  const width = editor.clientWidth;
  if (cachedMap && cachedMap.text === state.editorText && cachedMap.width === width) return cachedMap.pairs;
  const pairs = buildScrollMap(editor, byId('reader'), sourceMarkers(byId('markdown')), state.editorText);
  cachedMap = { pairs, text: state.editorText, width };
  return pairs;
}

function setValue(kind: ResizerKind, value: number): void {
  if (kind === 'outline') outlineWidth = value;
  else editorRatio = value;
}

function installResizer(resizer: HTMLElement, kind: ResizerKind): void {
  let drag: { pointer: number; vertical: boolean; origin: number; start: number } | null = null;

  resizer.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    resizer.setPointerCapture(event.pointerId);
    resizer.focus();
    root().classList.add('resizing');
    const vertical = kind === 'editor' && narrow();
    drag = {
      pointer: event.pointerId,
      vertical,
      origin: vertical ? event.clientY : event.clientX,
      start: kind === 'outline' ? outlineWidth : editorRatio,
    };
  });
  resizer.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    const workspace = document.querySelector<HTMLElement>('.workspace')!;
    const delta = (drag.vertical ? event.clientY : event.clientX) - drag.origin;
    if (kind === 'outline') outlineWidth = dragOutline(drag.start, delta, workspace.clientWidth);
    else editorRatio = dragRatio(drag.start, delta, drag.vertical ? workspace.clientHeight : workspace.clientWidth);
    apply();
  });
  const end = () => {
    if (!drag) return;
    drag = null;
    root().classList.remove('resizing');
    store();
  };
  resizer.addEventListener('pointerup', end);
  resizer.addEventListener('pointercancel', end);
  resizer.addEventListener('lostpointercapture', end);
  resizer.addEventListener('dblclick', () => {
    setValue(kind, defaultFor(kind));
    apply();
    store();
  });
  resizer.addEventListener('keydown', (event) => {
    const value = resizerKey(kind, narrow(), event.key, kind === 'outline' ? outlineWidth : editorRatio);
    if (value === null) return;
    event.preventDefault();
    setValue(kind, value);
    apply();
    store();
  });
}

/** Reads the stored layout and wires the resizers, linked scrolling and the map's invalidation. */
export function installPanes(): void {
  outlineWidth = parseStoredNumber(readStored(OUTLINE_KEY), OUTLINE_DEFAULT, OUTLINE_MIN, OUTLINE_MAX);
  editorRatio = parseStoredNumber(readStored(RATIO_KEY), RATIO_DEFAULT, RATIO_MIN, RATIO_MAX);
  linkedScroll = (readStored(LINKED_KEY) ?? 'true') === 'true';

  installResizer(byId('outline-resizer'), 'outline');
  installResizer(byId('editor-resizer'), 'editor');
  new ResizeObserver(() => apply()).observe(document.querySelector('.workspace')!);

  const editor = byId<HTMLTextAreaElement>('editor');
  const preview = byId('reader');
  const article = byId('markdown');
  follower = new ScrollFollower(
    { editor, preview },
    scrollMap,
    () => linkedScroll && !byId('editor-pane').hidden,
  );
  editor.addEventListener('scroll', () => follower!.follow('editor'), { passive: true });
  preview.addEventListener('scroll', () => follower!.follow('preview'), { passive: true });

  new ResizeObserver(invalidate).observe(article);
  article.addEventListener('load', invalidate, true);
  article.addEventListener('toggle', invalidate, true);
  article.addEventListener('highlighted', invalidate);
  editor.addEventListener('input', invalidate);
  onRender(article, invalidate);

  const linkedSwitch = byId<HTMLInputElement>('linked-scroll');
  linkedSwitch.checked = linkedScroll;
  linkedSwitch.addEventListener('change', () => setLinked(linkedSwitch.checked));
  apply();
}
