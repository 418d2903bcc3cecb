// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { checkFile, FILE_SIZE_LIMIT, NOT_MARKDOWN, TOO_LARGE } from '../../src/open/browser-file';
import { classifyLink } from '../../src/open/links';
import { detectPlatform } from '../../src/platform';
import { describeStatus } from '../../src/ui/status';
import { createState, type ReaderDocument, type SourceKind } from '../../src/state';
import { progressPercent } from '../../src/ui/progress';
import { parseFontSize, parseLineHeight, parseTheme } from '../../src/ui/preferences';

describe('browser files', () => {
  it.each([
    ['notes.md', 10, null],
    ['NOTES.MARKDOWN', 10, null],
    ['a.mdown', 10, null],
    ['a.Mkd', FILE_SIZE_LIMIT, null],
    ['a.md', FILE_SIZE_LIMIT + 1, TOO_LARGE],
    ['a.txt', 10, NOT_MARKDOWN],
    ['a.md.txt', 10, NOT_MARKDOWN],
    ['md', 10, NOT_MARKDOWN],
  ])('%s of %d bytes gives %s', (name, size, message) => {
    expect(checkFile(name, size)).toBe(message);
  });
});

describe('links in documents', () => {
  it.each([
    ['', 'none'],
    ['#intro', 'anchor'],
    ['https://example.com', 'external'],
    ['HTTP://example.com', 'external'],
    ['mailto:a@b.c', 'external'],
    ['other.md', 'relative-markdown'],
    ['../notes/other.markdown#part', 'relative-markdown'],
    ['other.md?x=1', 'relative-markdown'],
    ['other.mdx', 'unsupported'],
    ['/abs/other.md', 'unsupported'],
    ['//host/other.md', 'unsupported'],
    ['\\\\share\\other.md', 'unsupported'],
    ['file:///tmp/other.md', 'unsupported'],
    ['ftp://example.com', 'unsupported'],
    ['picture.png', 'unsupported'],
  ])('%j is %s', (href, kind) => {
    expect(classifyLink(href)).toBe(kind);
  });
});

describe('platform flags', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Win32', { windows: true, apple: false, modifier: 'Ctrl' }],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'MacIntel', { windows: false, apple: true, modifier: '⌘' }],
    ['Mozilla/5.0 (iPad; CPU OS 17_0)', 'iPad', { windows: false, apple: true, modifier: '⌘' }],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Linux x86_64', { windows: false, apple: false, modifier: 'Ctrl' }],
  ])('%s', (agent, name, expected) => {
    expect(detectPlatform(agent, name, false)).toMatchObject(expected);
  });
});

function status(kind: SourceKind, fields: Partial<ReaderDocument> = {}, dirty = false, conflict = false) {
  const state = createState();
  state.currentDocument = {
    name: 'a.md',
    path: kind === 'native' || kind === 'browser' ? '/n/a.md' : '',
    markdown: '',
    updatedAt: '',
    revision: 1,
    assetBase: '',
    resourceRoot: '',
    watching: false,
    error: '',
    replaceDraft: false,
    recoveryKey: '',
    ...fields,
  };
  state.sourceKind = kind;
  state.dirty = dirty;
  if (conflict) state.diskConflict = state.currentDocument;
  return describeStatus(state, true, 'Ctrl')!;
}

describe('status line', () => {
  it('says nothing before a document is current', () => {
    expect(describeStatus(createState(), false, 'Ctrl')).toBeNull();
  });

  it.each([
    ['a conflict before everything', status('native', { error: 'e' }, true, true).text, '外部文件已更新 · 修改已保留'],
    ['unsaved text before an error', status('native', { error: 'e' }, true).text, '未保存'],
    ['the document error', status('native', { error: '文件已被删除' }).text, '文件已被删除'],
    ['the sample', status('sample').text, '内置示例'],
    ['a new document', status('new').text, '新文档 · 尚未保存'],
    ['a browser file', status('browser').text, '浏览器文件快照 · 保存会下载副本'],
    ['a watched file', status('native', { watching: true }).text, '已同步 · 正在监听文件'],
    ['an unwatched file', status('native').text, '本地文件 · 手动刷新'],
  ])('shows %s', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });

  it('marks unsaved text in the title and window title', () => {
    const view = status('native', {}, true);
    expect(view.title).toBe('● a.md');
    expect(view.windowTitle).toBe('● a.md — 澄页');
    expect(view.warning).toBe(true);
  });

  it('mutes the dot for documents the view made and tells what saving does', () => {
    expect(status('sample').muted).toBe(true);
    expect(status('native').muted).toBe(false);
    expect(status('sample').editorDirty).toBe('示例副本');
    expect(status('new').editorDirty).toBe('新文档');
    expect(status('sample').reloadTitle).toBe('内置示例无需刷新');
    expect(status('browser').reloadTitle).toBe('浏览器模式请重新打开文件');
    expect(status('native').reloadTitle).toBe('重新读取（Ctrl R）');
    expect(status('native', { resourceRoot: '/n' }).resourceRootTitle).toBe('当前范围：/n（仅本次运行）');
    expect(status('browser').resourceRootEnabled).toBe(false);
  });
});

describe('stored appearance', () => {
  it.each([
    [null, 'warm'],
    ['dark', 'dark'],
    ['blue', 'system'],
  ])('theme %s reads as %s', (stored, theme) => {
    expect(parseTheme(stored)).toBe(theme);
  });

  it.each([
    [null, 17],
    ['30', 24],
    ['abc', 17],
    ['0', 17],
    ['10', 14],
    ['19', 19],
  ])('font size %s reads as %d', (stored, size) => {
    expect(parseFontSize(stored)).toBe(size);
  });

  it('reads an unknown line height as the comfortable one', () => {
    expect(parseLineHeight('3')).toBe('1.95');
    expect(parseLineHeight('2.2')).toBe('2.2');
  });
});

describe('reading progress', () => {
  it.each([
    [0, 1000, 0],
    [500, 1000, 50],
    [1000, 1000, 100],
    [1200, 1000, 100],
    [0, 3, 100],
  ])('offset %d of %d is %d %%', (offset, greatest, percent) => {
    expect(progressPercent(offset, greatest)).toBe(percent);
  });
});
