import { describe, expect, it } from 'vitest';
import { Lexer, Tokenizer } from 'marked';
import {
  mayBeBlockquote,
  mayBeBreak,
  mayBeHtml,
  mayBeSetextHeading,
  mayBeTable,
  PrecheckTokenizer,
} from '../../src/render/prechecks';

// Text that exercises every block rule, including near misses of the five
// rules whose pre-checks skip work.
const corpus = [
  'Title\n=====\n\nSub\n---\n\nnot a heading\n  ===x\n',
  'Para line\nsecond line\n   ---\n\n# Heading\ntext\n===\n',
  '> quote\n>> nested\n   > indented\n    > code, not a quote\n',
  '<div>\nhtml block\n</div>\n\n   <!-- comment -->\n\ninline <span>x</span>\n',
  '***\n - - -\n___\n   * * *\n    ---\n',
  '| a | b |\n|---|:-:|\n| 1 | 2 |\n\na | b\n-|-\n1 | 2\n\nx\n  :--|\n',
  '- item\n- [x] task\n\n1. one\n2. two\n\n```js\ncode\n```\n\n    indented code\n',
  'text\n\n\n\n<details>\n<summary>s</summary>\n\nbody\n</details>\n',
  'line one\n> quote interrupts\n\nline\n# heading interrupts\nunderline?\n---\n',
].join('\n\n');

describe('block rule pre-checks', () => {
  it('never change what the lexer produces', () => {
    const plain = new Lexer({ gfm: true, tokenizer: new Tokenizer() }).lex(corpus);
    const checked = new Lexer({ gfm: true, tokenizer: new PrecheckTokenizer() }).lex(corpus);
    expect(JSON.parse(JSON.stringify(checked))).toEqual(JSON.parse(JSON.stringify(plain)));
  });

  it.each([
    [mayBeBlockquote, '   > x', true],
    [mayBeBlockquote, '    > x', false],
    [mayBeHtml, '  <p>', true],
    [mayBeHtml, 'a <p>', false],
    [mayBeBreak, ' ***', true],
    [mayBeBreak, '+++', false],
    [mayBeTable, 'a|b\n   |--', true],
    [mayBeTable, 'a|b\n    |--', false],
    [mayBeTable, 'a|b', false],
    [mayBeSetextHeading, 'Title\n  ==  \n', true],
    [mayBeSetextHeading, 'Title\nmore\n---', true],
    [mayBeSetextHeading, 'Title\n\n---', false],
    [mayBeSetextHeading, 'Title\n# h\n---', false],
    [mayBeSetextHeading, 'Title\n=-=', false],
  ])('%o on %j is %s', (check, src, expected) => {
    expect(check(src)).toBe(expected);
  });
});
