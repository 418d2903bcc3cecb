// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { downloadName } from '../../src/editor/save';

describe('the name of a downloaded copy', () => {
  it.each([
    ['notes.markdown', 'notes.md'],
    ['notes.md', 'notes.md'],
    ['release.notes.mkd', 'release.notes.md'],
    ['README', 'README.md'],
    ['未命名.md', '未命名.md'],
    ['.profile', '.profile.md'],
  ])('%s downloads as %s', (name, expected) => {
    expect(downloadName(name)).toBe(expected);
  });
});
