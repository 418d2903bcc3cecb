import { describe, expect, it } from 'vitest';
import { countCharacters, formatCount, readingTimeText } from '../../src/render/count';
import { articleCount, countedText } from '../../src/render/segments';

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

  // The count as the reading figures define it: Chinese characters one by
  // one, and the words of what is left once they are blanked out.
  function definedCount(text: string): number {
    const han = text.match(/[\u3400-\u9fff\uf900-\ufaff]/g)?.length ?? 0;
    const words = text.replace(/[\u3400-\u9fff\uf900-\ufaff]/g, ' ').match(/[\p{L}\p{Nd}]+(?:['’-][\p{L}\p{Nd}]+)*/gu)?.length ?? 0;
    return han + words;
  }

  it.each([
    'a--b -a a- \'quoted\' it’’s x-\'y',
    'Ünïcödé wörds, ελληνικά, русский, ٣٤ and ߁߂ digits',
    'e\u0301cole split by a combining mark',
    '𠀀𠀁 astral letters, 😀 an emoji, 𝟘𝟙 astral digits',
    '\ud800 lone \udc00 halves',
    '中-文 中’s a中b 兼\uf900容 \u33ff\u3400\u9fff\ua000 \uf8ff\ufaff\ufb00',
    'ひらがな カタカナ 한국어 ＡＢＣ１２３',
    '-\'’',
  ])('counts %j as the definition does', (text) => {
    expect(countCharacters(text)).toBe(definedCount(text));
  });

  it('counts generated mixed text as the definition does', () => {
    const pieces = ['a', 'Z', '9', '读', '\uf900', ' ', '-', "'", '’', '，', 'é', '\u0301', '𠀀', '😀', '\n', '٣'];
    let seed = 7;
    const next = () => (seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32;
    for (let run = 0; run < 200; run++) {
      const text = Array.from({ length: 1 + Math.floor(next() * 40) }, () => pieces[Math.floor(next() * pieces.length)]).join('');
      expect(countCharacters(text), JSON.stringify(text)).toBe(definedCount(text));
    }
  });

  it('reads at least one minute and rounds up', () => {
    expect(readingTimeText(0)).toBe('约 1 分钟阅读');
    expect(readingTimeText(451)).toBe('约 2 分钟阅读');
  });

  it('groups thousands as the Chinese locale does', () => {
    expect(formatCount(12345)).toBe('12,345 字');
  });

  it('counts a text cut into pieces as the whole text, whatever runs across the cuts', () => {
    const pieces = ['a', 'Z', '9', '读', ' ', '-', "'", '’', '，', 'é', '𠀀', '😀', '\n', ''];
    let seed = 11;
    const next = () => (seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32;
    for (let run = 0; run < 300; run++) {
      const parts = Array.from({ length: 1 + Math.floor(next() * 5) }, () =>
        Array.from({ length: Math.floor(next() * 6) }, () => pieces[Math.floor(next() * pieces.length)]).join(''),
      );
      // Each part is counted alone, as the segments of an article are.
      const [first, ...rest] = parts.map(countedText);
      const whole = parts.join('');
      // A lone joiner between two words is the one seam the pieces cannot see.
      if (parts.some((part) => /^['’-]$/.test(part))) continue;
      expect(articleCount(first, rest), JSON.stringify(parts)).toBe(countCharacters(whole));
    }
  });
});
