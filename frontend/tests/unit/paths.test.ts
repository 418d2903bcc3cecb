import { describe, expect, it } from 'vitest';
import { decodePercent, isMarkdownName } from '../../src/paths';

describe('Markdown names', () => {
  it.each([
    ['notes.md', true],
    ['NOTES.MD', true],
    ['notes.markdown', true],
    ['notes.mdown', true],
    ['notes.Mkd', true],
    ['release.notes.md', true],
    ['笔记.md', true],
    ['notes.mdx', false],
    ['notes.md.txt', false],
    ['notes.txt', false],
    ['notesmd', false],
    ['folder.md/notes', false],
    ['', false],
  ])('%j is a Markdown name: %s', (name, expected) => {
    expect(isMarkdownName(name)).toBe(expected);
  });
});

describe('percent decoding', () => {
  it.each([
    ['plain', 'plain'],
    ['', ''],
    ['a%20b', 'a b'],
    ['a+b', 'a+b'],
    ['%E4%BD%A0%E5%A5%BD', '你好'],
    ['%e4%bd%a0', '你'],
    ['%2F..%2F', '/../'],
    ['%25', '%'],
    ['100%', null],
    ['%ZZ', null],
    ['%E4%BD', null],
    ['%C0%AF', null],
    ['%FF', null],
  ])('%j reads as %j', (text, expected) => {
    expect(decodePercent(text)).toBe(expected);
  });
});
