import { describe, expect, it } from 'vitest';
import { Lexer, Tokenizer, type Tokens } from 'marked';
import {
  DEFERRED_AFTER,
  mayBeBlockquote,
  mayBeBreak,
  mayBeHtml,
  mayBeSetextHeading,
  mayBeTable,
  PrecheckTokenizer,
  SIMPLE_LINK,
  textRuleWithoutAddresses,
} from '../../src/render/prechecks';

// Text that exercises every block rule, including near misses of the five
// rules whose pre-checks skip work.
const corpus = [
  'Title\n=====\n\nSub\n---\n\nnot a heading\n  ===x\n',
  'Para line\nsecond line\n   ---\n\n# Heading\ntext\n===\n',
  '> quote\n>> nested\n   > indented\n    > code, not a quote\n',
  '<div>\nhtml block\n</div>\n\n   <!-- comment -->\n\ninline <span>x</span>\n',
  '***\n - - -\n___\n   * * *\n    ---\n',
  '- item\n- - -\n* a\n*\t*\t*  \n\n-- not\n_ _ _ x\n\n---\n',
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
    [mayBeBreak, '- - -\t\nnext', true],
    [mayBeBreak, '   _ _\t_', true],
    [mayBeBreak, '- item\n---', false],
    [mayBeBreak, '--', false],
    [mayBeBreak, '-*-', false],
    [mayBeBreak, '    ---', false],
    [mayBeBreak, '\t---', false],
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

  it('gives the tokens of the whole when the rows of long tables are left for later', () => {
    // Rows with inline markup, escaped pipes, too few and too many cells, and no outer pipes.
    const row = (i: number) =>
      [`| *r${i}* | \`a \\| b\` | ${i} |`, `| only ${i} |`, `| ${i} | two | three | four |`, `x${i} | **y** | z`][i % 4];
    const table = (rows: number, head = '| a | b | c |\n| :- | :-: | -: |') => `${head}\n${Array.from({ length: rows }, (_, i) => row(i)).join('\n')}`;
    const text = `${table(DEFERRED_AFTER * 2 + 345)}\n\n${table(DEFERRED_AFTER + 1, 'a | b\n--|--')}\ntext after\n\n# Heading\n\n${table(DEFERRED_AFTER * 3 + 7)}`;
    const plain = new Lexer({ gfm: true, tokenizer: new Tokenizer() }).lex(text);
    const tokenizer = new PrecheckTokenizer();
    tokenizer.deferRows = true;
    const lexer = new Lexer({ gfm: true, tokenizer });
    lexer.blockTokens(text, lexer.tokens);
    expect((lexer.tokens[0] as Tokens.Table).rows).toHaveLength(DEFERRED_AFTER);
    while (tokenizer.takeDeferredRows(700));
    for (const next of lexer.inlineQueue) lexer.inlineTokens(next.src, next.tokens);
    expect(JSON.parse(JSON.stringify(lexer.tokens))).toEqual(JSON.parse(JSON.stringify(plain)));
  });

  it('finds the text runs of the inline text rule, web addresses and all', () => {
    expect(textRuleWithoutAddresses(Lexer.rules.inline.gfm.text)).not.toBeNull();
    // Pieces that end a text run, or nearly do, at every distance from each other.
    const pieces = [
      'plain words ', '中文句子，', 'http://a.example/x', 'xhttps://b.example', '(www.c.example)', 'awww.d.example', ' www.e.example',
      'FTP://f.example', 'Https://g', 'h://', 'mailto:i@j.example', 'xmpp:k@l.example', 'm.n+o@p.example', '@', ':',
      '*em*', '_u_', 'snake_case', '~del~', '`code`', '\\*', '<b>', '![i](j)', '[k]', 'line  \n', 'end\n', 'www', '.',
    ];
    let seed = 7;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
    const paragraphs = Array.from({ length: 300 }, () => Array.from({ length: 1 + random(12) }, () => pieces[random(pieces.length)]).join(''));
    const text = paragraphs.join('\n\n');
    const plain = new Lexer({ gfm: true, tokenizer: new Tokenizer() }).lex(text);
    const checked = new Lexer({ gfm: true, tokenizer: new PrecheckTokenizer() }).lex(text);
    expect(JSON.parse(JSON.stringify(checked))).toEqual(JSON.parse(JSON.stringify(plain)));
  });

  it('reads every link the common link expression reads as the link rule does, and lexes links as the plain lexer', () => {
    const rule = Lexer.rules.inline.gfm.link;
    // Pieces of links and near misses: brackets, parentheses, blanks, escapes, code, angle brackets, titles, controls.
    const pieces = [
      '[', ']', '(', ')', '](', '!', '`', '\\', '<', '>', ' ', '\t', '\n', 'a', '文', '"t"', "'t'", '\u0001', 'x)',
      'http://x.example/p?q=1', '[a](b)', '![i](j.png)', '[![n](i.svg)](l)', '[l](<a b>)', '[t](u "title")', '*e*', '[x]', '[^1]',
    ];
    let seed = 11;
    const random = (n: number) => {
      seed ^= seed << 13;
      seed ^= seed >>> 17;
      seed ^= seed << 5;
      return (seed >>> 0) % n;
    };
    let read = 0;
    for (let i = 0; i < 4000; i++) {
      const some = (most: number) => Array.from({ length: random(most + 1) }, () => pieces[random(pieces.length)]).join('');
      // A label, an address and what follows, each of any pieces: links and near misses of every kind.
      const text = `${random(2) ? '[' : '!['}${some(3)}](${some(2)}${random(3) ? ')' : ''}${some(3)}`;
      const quick = SIMPLE_LINK.exec(text);
      if (quick === null) continue;
      read += 1;
      expect([...quick], text).toEqual([...(rule.exec(text) ?? [])]);
    }
    expect(read).toBeGreaterThan(200);
    const paragraphs = Array.from({ length: 300 }, () => Array.from({ length: 1 + random(10) }, () => pieces[random(pieces.length)]).join(''));
    const text = paragraphs.join('\n\n');
    const plain = new Lexer({ gfm: true, tokenizer: new Tokenizer() }).lex(text);
    const checked = new Lexer({ gfm: true, tokenizer: new PrecheckTokenizer() }).lex(text);
    expect(JSON.parse(JSON.stringify(checked))).toEqual(JSON.parse(JSON.stringify(plain)));
  });
});
