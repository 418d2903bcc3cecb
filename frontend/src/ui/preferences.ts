// Appearance preferences in the page's local storage: theme, reading size,
// line height, wide reading and code wrapping. Reading falls back to the
// default when a key is missing, empty or storage is unavailable; a failed
// write is reported in the settings footer while the preference still applies
// to the running page.

import { drawDiagrams } from '../blocks/mermaid';

export type Theme = 'system' | 'light' | 'dark' | 'warm' | 'sage';

const THEMES: readonly Theme[] = ['system', 'light', 'dark', 'warm', 'sage'];
const LINE_HEIGHTS = ['1.65', '1.95', '2.2'];
export const FONT_MIN = 14;
export const FONT_MAX = 24;
export const FONT_DEFAULT = 17;

export function readStored(key: string): string | null {
  try {
    const value = localStorage.getItem(key);
    return value === null || value === '' ? null : value;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): boolean {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    const state = document.getElementById('settings-save-state');
    if (state) state.textContent = '本机存储不可用，偏好仅在本次运行中生效';
    return false;
  }
}

export function parseTheme(stored: string | null): Theme {
  if (stored === null) return 'warm';
  return (THEMES as readonly string[]).includes(stored) ? (stored as Theme) : 'system';
}

export function parseFontSize(stored: string | null): number {
  const size = Number(stored ?? FONT_DEFAULT);
  if (!Number.isFinite(size) || size === 0) return FONT_DEFAULT;
  return Math.min(FONT_MAX, Math.max(FONT_MIN, Math.round(size)));
}

export function parseLineHeight(stored: string | null): string {
  return stored !== null && LINE_HEIGHTS.includes(stored) ? stored : '1.95';
}

export function readFlag(key: string, fallback: boolean): boolean {
  const stored = readStored(key);
  return stored === null ? fallback : stored === 'true';
}

/** The appearance settings read before the markup is built. */
export interface Appearance {
  theme: Theme;
  fontSize: number;
  lineHeight: string;
  wide: boolean;
  codeWrap: boolean;
}

export function readAppearance(): Appearance {
  return {
    theme: parseTheme(readStored('ombrel-theme')),
    fontSize: parseFontSize(readStored('ombrel-font-size')),
    lineHeight: parseLineHeight(readStored('ombrel-line-height')),
    wide: readFlag('ombrel-wide', false),
    codeWrap: readFlag('ombrel-code-wrap', false),
  };
}

const root = () => document.documentElement;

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
  root().style.setProperty('--reading-size', `${size}px`);
  const down = document.getElementById('font-down') as HTMLButtonElement | null;
  const up = document.getElementById('font-up') as HTMLButtonElement | null;
  if (down) down.disabled = size <= FONT_MIN;
  if (up) up.disabled = size >= FONT_MAX;
  const value = document.getElementById('font-value');
  if (value) value.textContent = `${size} px`;
  writeStored('ombrel-font-size', String(size));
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
  const wrap = readFlag('ombrel-code-wrap', false);
  for (const pre of container.querySelectorAll('pre')) {
    pre.classList.toggle('code-wrapped', wrap);
    pre.querySelector(':scope > .wrap-code')?.setAttribute('aria-pressed', String(wrap));
  }
}
