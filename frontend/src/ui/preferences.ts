// Appearance: theme, reading size, line height, wide reading and code
// wrapping. Each apply function changes the page at once and stores the
// value; the controls of the settings panel's appearance and reading tabs
// call them.

import { drawDiagrams } from '../blocks/mermaid';
import { readFlag, readStored, writeFlag, writeStored } from '../reading/storage';
import { showToast } from './toast';
import { updateProgress } from './progress';

export { readStored, writeStored } from '../reading/storage';

export type Theme = 'system' | 'light' | 'dark' | 'warm' | 'sage';

const THEMES: readonly Theme[] = ['system', 'light', 'dark', 'warm', 'sage'];
export const LINE_HEIGHTS = ['1.65', '1.95', '2.2'];
export const FONT_MIN = 14;
export const FONT_MAX = 24;
export const FONT_DEFAULT = 17;
export const LINE_HEIGHT_DEFAULT = '1.95';
export const APPEARANCE_RESET = '已恢复暖纸、17 px 与舒适行距。';

/** A missing theme is the warm paper; one the page does not know follows the system. */
export function parseTheme(stored: string | null): Theme {
  if (stored === null) return 'warm';
  return (THEMES as readonly string[]).includes(stored) ? (stored as Theme) : 'system';
}

/** Not a number, or 0, reads as 17; anything else is held within 14 … 24. */
export function parseFontSize(stored: string | null): number {
  const size = Number(stored ?? FONT_DEFAULT);
  if (!Number.isFinite(size) || size === 0) return FONT_DEFAULT;
  return Math.min(FONT_MAX, Math.max(FONT_MIN, Math.round(size)));
}

export function parseLineHeight(stored: string | null): string {
  return stored !== null && LINE_HEIGHTS.includes(stored) ? stored : LINE_HEIGHT_DEFAULT;
}

/** The appearance settings read before the markup is built. */
export interface Appearance {
  theme: Theme;
  fontSize: number;
  lineHeight: string;
  wide: boolean;
}

export function readAppearance(): Appearance {
  return {
    theme: parseTheme(readStored('ombrel-theme')),
    fontSize: parseFontSize(readStored('ombrel-font-size')),
    lineHeight: parseLineHeight(readStored('ombrel-line-height')),
    wide: readFlag('ombrel-wide'),
  };
}

const root = () => document.documentElement;

let fontSize = FONT_DEFAULT;

export function applyTheme(theme: Theme): void {
  root().dataset.theme = theme;
  for (const button of document.querySelectorAll<HTMLElement>('[data-theme-choice]')) {
    button.setAttribute('aria-pressed', String(button.dataset.themeChoice === theme));
  }
  writeStored('ombrel-theme', theme);
  redrawDiagrams();
}

/** Draws the document's diagrams again in the theme's colours. */
function redrawDiagrams(): void {
  const article = document.getElementById('markdown');
  if (article?.querySelector('.mermaid-block')) drawDiagrams(article);
}

/** While the theme follows the system, diagrams follow its light or dark switch. */
export function followSystemScheme(): void {
  if (typeof matchMedia !== 'function') return;
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
    if (root().dataset.theme === 'system') redrawDiagrams();
  });
}

export function applyFontSize(size: number): void {
  fontSize = size;
  root().style.setProperty('--reading-size', `${size}px`);
  const down = document.getElementById('font-down') as HTMLButtonElement | null;
  const up = document.getElementById('font-up') as HTMLButtonElement | null;
  if (down) down.disabled = size <= FONT_MIN;
  if (up) up.disabled = size >= FONT_MAX;
  const value = document.getElementById('font-value');
  if (value) value.textContent = `${size} px`;
  writeStored('ombrel-font-size', String(size));
  updateProgress();
}

export function applyLineHeight(lineHeight: string): void {
  root().style.setProperty('--reading-line-height', lineHeight);
  const select = document.getElementById('line-height') as HTMLSelectElement | null;
  if (select) select.value = lineHeight;
  writeStored('ombrel-line-height', lineHeight);
}

export function applyWide(wide: boolean): void {
  root().classList.toggle('wide-reading', wide);
  const toggle = document.getElementById('wide-toggle');
  if (toggle) {
    toggle.classList.toggle('is-active', wide);
    toggle.setAttribute('aria-pressed', String(wide));
  }
  writeStored('ombrel-wide', String(wide));
}

/** Wraps or unwraps every code block of the article by the stored preference. */
export function applyCodeWrap(container: ParentNode): void {
  const wrap = readFlag('ombrel-code-wrap');
  for (const pre of container.querySelectorAll('pre')) {
    pre.classList.toggle('code-wrapped', wrap);
    pre.querySelector(':scope > .wrap-code')?.setAttribute('aria-pressed', String(wrap));
  }
}

/** Warm paper, 17 px, the comfortable line height and the normal column. */
export function resetAppearance(): void {
  applyTheme('warm');
  applyFontSize(FONT_DEFAULT);
  applyLineHeight(LINE_HEIGHT_DEFAULT);
  applyWide(false);
  showToast(APPEARANCE_RESET);
}

function checkbox(id: string): HTMLInputElement {
  return document.getElementById(id) as HTMLInputElement;
}

/**
 * Wires the appearance tab (theme buttons, size steps, line height, wide
 * reading, reset) and the reading tab's switches for remembered positions,
 * outline following and code wrapping, which start from storage.
 */
export function installAppearanceControls(article: HTMLElement): void {
  for (const button of document.querySelectorAll<HTMLElement>('[data-theme-choice]')) {
    button.addEventListener('click', () => applyTheme(parseTheme(button.dataset.themeChoice ?? null)));
  }
  document.getElementById('font-down')!.addEventListener('click', () => {
    if (fontSize > FONT_MIN) applyFontSize(fontSize - 1);
  });
  document.getElementById('font-up')!.addEventListener('click', () => {
    if (fontSize < FONT_MAX) applyFontSize(fontSize + 1);
  });
  const lineHeight = document.getElementById('line-height') as HTMLSelectElement;
  lineHeight.addEventListener('change', () => applyLineHeight(parseLineHeight(lineHeight.value)));
  document.getElementById('wide-toggle')!.addEventListener('click', () => {
    applyWide(!root().classList.contains('wide-reading'));
  });
  document.getElementById('reset-appearance')!.addEventListener('click', resetAppearance);

  checkbox('remember-position').checked = readFlag('ombrel-remember-position');
  checkbox('outline-follow').checked = readFlag('ombrel-outline-follow');
  checkbox('code-wrap').checked = readFlag('ombrel-code-wrap');
  checkbox('remember-position').addEventListener('change', () => {
    writeFlag('ombrel-remember-position', checkbox('remember-position').checked);
  });
  checkbox('outline-follow').addEventListener('change', () => {
    writeFlag('ombrel-outline-follow', checkbox('outline-follow').checked);
  });
  checkbox('code-wrap').addEventListener('change', () => {
    writeFlag('ombrel-code-wrap', checkbox('code-wrap').checked);
    applyCodeWrap(article);
  });
}
