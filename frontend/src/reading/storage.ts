// The page's preferences in local storage: every key the view keeps, with its
// default. Values are texts. Reading gives the default when a key is missing,
// empty or storage cannot be read. Every write is also kept for the running
// page, so that a preference whose write failed still applies until the page
// ends; the failure itself is shown in the settings footer.

export const SAVE_STATE_NORMAL = '偏好即时保存到本机';
export const SAVE_STATE_FAILED = '本机存储不可用，偏好仅在本次运行中生效';

/** Every stored key with its default text. */
export const PREFERENCE_DEFAULTS = {
  'ombrel-theme': 'warm',
  'ombrel-font-size': '17',
  'ombrel-line-height': '1.95',
  'ombrel-wide': 'false',
  'ombrel-outline': 'true',
  'ombrel-outline-width': '224',
  'ombrel-editor-ratio': '0.45',
  'ombrel-linked-scroll': 'true',
  'ombrel-remember-position': 'true',
  'ombrel-outline-follow': 'true',
  'ombrel-code-wrap': 'false',
  'ombrel-positions': '{}',
} as const;

export type PreferenceKey = keyof typeof PREFERENCE_DEFAULTS;

/** The keys whose values are the texts "true" and "false". */
export type FlagKey =
  | 'ombrel-wide'
  | 'ombrel-outline'
  | 'ombrel-linked-scroll'
  | 'ombrel-remember-position'
  | 'ombrel-outline-follow'
  | 'ombrel-code-wrap';

/** Values written during this run; they outlive a failed write. */
const written = new Map<string, string>();

/** The stored text of a key, or null when it is missing, empty or unreadable. */
export function readStored(key: string): string | null {
  const own = written.get(key);
  if (own !== undefined) return own === '' ? null : own;
  try {
    const value = localStorage.getItem(key);
    return value === null || value === '' ? null : value;
  } catch {
    return null;
  }
}

/** The stored text of a key, or its default. */
export function readPreference(key: PreferenceKey): string {
  return readStored(key) ?? PREFERENCE_DEFAULTS[key];
}

/**
 * Stores a value. The running page keeps it either way; when storage refuses
 * it the settings footer says that preferences last only for this run.
 */
export function writeStored(key: string, value: string): boolean {
  written.set(key, value);
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    const footer = document.getElementById('settings-save-state');
    if (footer) footer.textContent = SAVE_STATE_FAILED;
    return false;
  }
}

/** Only the text "true" counts as on. */
export function readFlag(key: FlagKey): boolean {
  return readPreference(key) === 'true';
}

export function writeFlag(key: FlagKey, on: boolean): void {
  writeStored(key, String(on));
}
