// The command table's keys in the page: how a key reads on screen, which
// command a key press in browser mode stands for, and the key hints and
// button titles built from them. The table is the same file the back end
// compiles into its menu.

import table from '../commands.json';

export interface ShortcutCommand {
  id: string;
  label: string;
  group: string;
  /** In the shell's notation, such as "CmdOrCtrl+Shift+O". */
  key: string;
}

export const commands: readonly ShortcutCommand[] = table;

/** Commands of the desktop program alone: quitting is the application's, and a browser tab has no quit. */
const DESKTOP_ONLY: ReadonlySet<string> = new Set(['quit']);

/** The commands the page shows and, in browser mode, matches: all of them in the shell, the page's own in browser mode. */
export function commandsFor(native: boolean): readonly ShortcutCommand[] {
  return native ? commands : commands.filter((command) => !DESKTOP_ONLY.has(command.id));
}

export function findCommand(id: string): ShortcutCommand | undefined {
  return commands.find((command) => command.id === id);
}

/** "CmdOrCtrl+Shift+O" as "⌘ ⇧ O" on Apple platforms and "Ctrl + Shift + O" elsewhere. */
export function displayKeys(key: string, apple: boolean): string {
  return key
    .replace('CmdOrCtrl+', apple ? '⌘ ' : 'Ctrl + ')
    .replace('Shift+', apple ? '⇧ ' : 'Shift + ')
    .replace('Alt+', apple ? '⌥ ' : 'Alt + ');
}

/** The parts of a key event that shortcut matching reads. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

const MATCHABLE = /^[A-Za-z1-9,]$/;

/** The key of a physical key, for presses with Alt; null for other keys. */
function physicalKey(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  return code === 'Comma' ? ',' : null;
}

/**
 * The id of the command a key press stands for, or null. Apple platforms
 * need Cmd without Ctrl, others Ctrl without Cmd. Shift with "<" counts as
 * ",", Shift with a digit key counts as the digit, and with Alt the physical
 * key counts, so that layouts that put other characters there still match.
 * Only browser mode matches keys, so the table is browser mode's by default.
 */
export function matchShortcut(press: KeyPress, apple: boolean, table: readonly ShortcutCommand[] = commandsFor(false)): string | null {
  const command = apple ? press.metaKey && !press.ctrlKey : press.ctrlKey && !press.metaKey;
  if (!command) return null;
  let key: string | null = press.key;
  if (press.shiftKey && key === '<') key = ',';
  const digit = /^Digit([1-9])$/.exec(press.code);
  if (press.shiftKey && digit) key = digit[1];
  if (press.altKey) key = physicalKey(press.code);
  if (key === null || !MATCHABLE.test(key)) return null;
  const candidate = `CmdOrCtrl+${press.shiftKey ? 'Shift+' : ''}${press.altKey ? 'Alt+' : ''}${key.toUpperCase()}`;
  return table.find((entry) => entry.key === candidate)?.id ?? null;
}

/** Buttons whose title is a command's label and keys, with the command they show. */
const TITLED: ReadonlyArray<[button: string, command: string]> = [
  ['open', 'open'],
  ['empty-open', 'open'],
  ['new-file', 'new'],
  ['reload', 'reload'],
  ['find-toggle', 'find'],
  ['edit-toggle', 'edit'],
  ['outline-toggle', 'outline'],
  ['settings-toggle', 'settings'],
  ['save-file', 'save'],
  ['save-as', 'save-as'],
];

/**
 * Writes the key hints of every element with `data-shortcut`, the titles
 * "{label}（{keys}）" of the command buttons and the editing hint. Applied at
 * start and again whenever the outline state is applied, after the status
 * titles.
 */
export function applyShortcutTitles(root: ParentNode, apple: boolean): void {
  const keysOf = (id: string) => {
    const command = findCommand(id);
    return command ? displayKeys(command.key, apple) : null;
  };
  for (const element of root.querySelectorAll<HTMLElement>('[data-shortcut]')) {
    const keys = keysOf(element.dataset.shortcut ?? '');
    if (keys !== null) element.textContent = keys;
  }
  for (const [button, id] of TITLED) {
    const element = root.querySelector<HTMLElement>(`#${button}`);
    const command = findCommand(id);
    if (element && command) element.title = `${command.label}（${displayKeys(command.key, apple)}）`;
  }
  const save = keysOf('save');
  for (const hint of root.querySelectorAll<HTMLElement>('.editing-hint')) {
    if (save !== null) hint.textContent = `修改后按 ${save} 保存`;
  }
}
