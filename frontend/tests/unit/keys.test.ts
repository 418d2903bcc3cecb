// @vitest-environment happy-dom
// The command table's keys in the page: how they read, which key presses in
// browser mode stand for which command, and what the key handler does.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const platform = vi.hoisted(() => ({ native: false, windows: false, apple: false, modifier: 'Ctrl' }));
vi.mock('../../src/platform', () => ({ platform }));
const dispatchCommand = vi.hoisted(() => vi.fn());
vi.mock('../../src/open/commands', () => ({ dispatchCommand }));

import { handleKey } from '../../src/open/keyboard';
import { applyShortcutTitles, commands, commandsFor, displayKeys, matchShortcut, type KeyPress, type ShortcutCommand } from '../../src/open/shortcuts';
import { buildMarkup } from '../../src/ui/markup';

function press(key: string, code: string, modifiers = ''): KeyPress {
  return {
    key,
    code,
    ctrlKey: modifiers.includes('ctrl'),
    metaKey: modifiers.includes('meta'),
    shiftKey: modifiers.includes('shift'),
    altKey: modifiers.includes('alt'),
  };
}

describe('shortcut matching', () => {
  it.each([
    ['Ctrl+Shift+O', press('O', 'KeyO', 'ctrl shift'), false, 'outline'],
    ['Ctrl+O', press('o', 'KeyO', 'ctrl'), false, 'open'],
    ['Ctrl+,', press(',', 'Comma', 'ctrl'), false, 'settings'],
    ['Ctrl+Shift+G', press('G', 'KeyG', 'ctrl shift'), false, 'find-prev'],
    ['Ctrl+Shift+S', press('S', 'KeyS', 'ctrl shift'), false, 'save-as'],
    ['O without a modifier', press('o', 'KeyO'), false, null],
    ['Ctrl+Meta+O', press('o', 'KeyO', 'ctrl meta'), false, null],
    ['Cmd+O off Apple platforms', press('o', 'KeyO', 'meta'), false, null],
    ['Cmd+O on an Apple platform', press('o', 'KeyO', 'meta'), true, 'open'],
    ['Cmd+Shift+O on an Apple platform', press('O', 'KeyO', 'meta shift'), true, 'outline'],
    ['Ctrl+O on an Apple platform', press('o', 'KeyO', 'ctrl'), true, null],
    ['Ctrl+Alt+O, which no command has', press('o', 'KeyO', 'ctrl alt'), false, null],
    ['Ctrl+Shift+<, taken as Ctrl+Shift+,', press('<', 'Comma', 'ctrl shift'), false, null],
    ['Ctrl+Enter', press('Enter', 'Enter', 'ctrl'), false, null],
    ['Ctrl+0', press('0', 'Digit0', 'ctrl'), false, null],
  ])('%s gives %s', (_name, key, apple, id) => {
    expect(matchShortcut(key, apple)).toBe(id);
  });

  // Keys that the built-in table has no use for, to show how presses are read.
  const table: ShortcutCommand[] = [
    { id: 'comma-shift', label: 'a', group: 'g', key: 'CmdOrCtrl+Shift+,' },
    { id: 'digit-shift', label: 'b', group: 'g', key: 'CmdOrCtrl+Shift+2' },
    { id: 'alt-letter', label: 'c', group: 'g', key: 'CmdOrCtrl+Alt+K' },
    { id: 'alt-digit', label: 'd', group: 'g', key: 'CmdOrCtrl+Alt+3' },
    { id: 'alt-comma', label: 'e', group: 'g', key: 'CmdOrCtrl+Alt+,' },
  ];
  it.each([
    ['Shift with "<" counts as ","', press('<', 'Comma', 'ctrl shift'), 'comma-shift'],
    ['Shift with a digit key counts as the digit', press('@', 'Digit2', 'ctrl shift'), 'digit-shift'],
    ['Alt with a letter key counts as the letter', press('˚', 'KeyK', 'ctrl alt'), 'alt-letter'],
    ['Alt with a digit key counts as the digit', press('£', 'Digit3', 'ctrl alt'), 'alt-digit'],
    ['Alt with the comma key counts as ","', press('≤', 'Comma', 'ctrl alt'), 'alt-comma'],
    ['Alt with another key counts as nothing', press('k', 'Semicolon', 'ctrl alt'), null],
  ])('%s', (_name, key, id) => {
    expect(matchShortcut(key, false, table)).toBe(id);
  });
});

describe('commands of each mode', () => {
  it('lists quitting in the desktop program only', () => {
    const ids = (native: boolean) => commandsFor(native).map((command) => command.id);
    expect(ids(true)).toEqual(commands.map((command) => command.id));
    expect(ids(true)).toContain('quit');
    expect(ids(false)).toEqual(ids(true).filter((id) => id !== 'quit'));
  });
});

describe('shortcut display', () => {
  it.each([
    ['CmdOrCtrl+Shift+O', 'Ctrl + Shift + O', '⌘ ⇧ O'],
    ['CmdOrCtrl+O', 'Ctrl + O', '⌘ O'],
    ['CmdOrCtrl+,', 'Ctrl + ,', '⌘ ,'],
    ['CmdOrCtrl+Alt+K', 'Ctrl + Alt + K', '⌘ ⌥ K'],
  ])('%s reads %s, or %s on Apple platforms', (key, elsewhere, apple) => {
    expect(displayKeys(key, false)).toBe(elsewhere);
    expect(displayKeys(key, true)).toBe(apple);
  });

  it.each([
    [false, 'Ctrl + O', '显示或隐藏目录（Ctrl + Shift + O）', '修改后按 Ctrl + S 保存'],
    [true, '⌘ O', '显示或隐藏目录（⌘ ⇧ O）', '修改后按 ⌘ S 保存'],
  ])('writes key hints, button titles and the editing hint (Apple: %s)', (apple, openKeys, outlineTitle, hint) => {
    const app = document.createElement('div');
    app.innerHTML = buildMarkup(true);
    applyShortcutTitles(app, apple);
    expect(app.querySelector('#empty-open kbd')!.textContent).toBe(openKeys);
    expect(app.querySelector('#outline-toggle')!.getAttribute('title')).toBe(outlineTitle);
    expect(app.querySelector('.editing-hint')!.textContent).toBe(hint);
    const titles = Object.fromEntries(
      ['open', 'empty-open', 'new-file', 'reload', 'find-toggle', 'edit-toggle', 'settings-toggle', 'save-file', 'save-as'].map((id) => [
        id,
        app.querySelector(`#${id}`)!.getAttribute('title'),
      ]),
    );
    const keys = (id: string) => displayKeys(commands.find((command) => command.id === id)!.key, apple);
    expect(titles).toEqual({
      open: `打开文档（${keys('open')}）`,
      'empty-open': `打开文档（${keys('open')}）`,
      'new-file': `新建文档（${keys('new')}）`,
      reload: `重新读取文件（${keys('reload')}）`,
      'find-toggle': `搜索文档（${keys('find')}）`,
      'edit-toggle': `切换编辑与预览（${keys('edit')}）`,
      'settings-toggle': `打开设置（${keys('settings')}）`,
      'save-file': `保存（${keys('save')}）`,
      'save-as': `另存为（${keys('save-as')}）`,
    });
    for (const element of app.querySelectorAll<HTMLElement>('[data-shortcut]')) {
      expect(element.textContent).toBe(keys(element.dataset.shortcut!));
    }
  });
});

describe('the key handler', () => {
  beforeEach(() => {
    dispatchCommand.mockClear();
    platform.native = false;
    // Escape closes whatever is open, so the handler works on the whole page.
    document.body.innerHTML = `<div id="app">${buildMarkup(false)}</div>`;
    document.getElementById('toast')!.hidden = false;
    document.getElementById('drop-overlay')!.hidden = false;
  });

  function keydown(key: string, code: string, init: KeyboardEventInit = {}): KeyboardEvent {
    const event = new KeyboardEvent('keydown', { key, code, cancelable: true, bubbles: true, ...init });
    handleKey(event);
    return event;
  }

  it('dispatches a matched shortcut once per press and swallows its repeats', () => {
    const first = keydown('O', 'KeyO', { ctrlKey: true, shiftKey: true });
    const repeated = keydown('O', 'KeyO', { ctrlKey: true, shiftKey: true, repeat: true });
    expect(dispatchCommand.mock.calls).toEqual([['outline']]);
    expect(first.defaultPrevented).toBe(true);
    expect(repeated.defaultPrevented).toBe(true);
  });

  it('leaves Ctrl+Q to the browser: a browser tab has no quit', () => {
    const quit = keydown('q', 'KeyQ', { ctrlKey: true });
    expect(quit.defaultPrevented).toBe(false);
    expect(dispatchCommand).not.toHaveBeenCalled();
  });

  it('leaves table shortcuts to the menu in the shell but prints on Ctrl+P with any modifiers', () => {
    platform.native = true;
    const open = keydown('o', 'KeyO', { ctrlKey: true });
    expect(open.defaultPrevented).toBe(false);
    keydown('P', 'KeyP', { ctrlKey: true, shiftKey: true });
    keydown('p', 'KeyP', { metaKey: true, altKey: true });
    expect(dispatchCommand.mock.calls).toEqual([['print'], ['print']]);
  });

  it('ignores handled presses and input-method compositions', () => {
    const handled = new KeyboardEvent('keydown', { key: 'o', code: 'KeyO', ctrlKey: true, cancelable: true });
    handled.preventDefault();
    handleKey(handled);
    keydown('o', 'KeyO', { ctrlKey: true, isComposing: true });
    expect(dispatchCommand).not.toHaveBeenCalled();
  });

  it('hides the toast and the drop overlay on Escape', () => {
    keydown('Escape', 'Escape');
    expect(document.getElementById('toast')!.hidden).toBe(true);
    expect(document.getElementById('drop-overlay')!.hidden).toBe(true);
    expect(dispatchCommand).not.toHaveBeenCalled();
  });
});
