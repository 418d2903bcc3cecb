import { describe, expect, it } from 'vitest';
import { countCharacters, formatCount, readingTimeText } from '../../src/render/count';

describe('character count', () => {
  it('counts Chinese characters one by one and other words whole', () => {
    const text = '读'.repeat(900) + ' ' + Array.from({ length: 45 }, (_, i) => `word${i}`).join(' ');
    const count = countCharacters(text);
    expect(count).toBe(945);
    expect(readingTimeText(count)).toBe('约 3 分钟阅读');
  });

  it.each([
    ["don't stop", 2],
    ['well-known ideas', 2],
    ['it’s fine', 2],
    ['中文English混排', 5],
    ['3.14 and 42', 4],
    ['兼容字符 \uF900', 5],
    ['', 0],
    ['— … ！', 0],
  ])('%s counts %d', (text, count) => {
    expect(countCharacters(text)).toBe(count);
  });

  it('reads at least one minute and rounds up', () => {
    expect(readingTimeText(0)).toBe('约 1 分钟阅读');
    expect(readingTimeText(451)).toBe('约 2 分钟阅读');
  });

  it('groups thousands as the Chinese locale does', () => {
    expect(formatCount(12345)).toBe('12,345 字');
  });
});
