// Long bodies are lexed in pieces; the pieces must give exactly the tokens of
// the whole, whatever a piece boundary could fall into.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { leadingPieceEnd, lexDocument, lexingPieces } from '../../src/render/markdown';

// Footnote references are numbered by a counter that only rendering resets;
// the numbers are left out of the comparison.
const tokens = (body: string, size: number) => JSON.stringify(lexDocument(body, size)).replace(/"id":"\d+"/g, '"id":""');
const whole = (body: string) => tokens(body, Number.POSITIVE_INFINITY);
// A piece size of one character cuts before every heading that may be cut at.
const inPieces = (body: string) => tokens(body, 1);

const cases: ReadonlyArray<[name: string, body: string]> = [
  ['paragraphs, lists, tables and quotes', '# A\n\ntext\n\n- one\n\n- two\n\n# B\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n> [!NOTE]\n> quoted\n\n## C\n\nend\n'],
  ['a heading inside fenced code', '# A\n\n```js\nlet a = 1;\n\n# not a heading\n```\n\n# B\n\ntext\n'],
  ['a shorter fence inside a tilde fence', '# A\n\n~~~~\n```\n\n# inside\n~~~\n\n# still inside\n~~~~\n\n# B\n'],
  ['an unclosed fence', '# A\n\n```\ncode\n\n# inside for ever\n\ntext\n'],
  ['a comment across blank lines', '# A\n\n<!-- note\n\n# inside\n\n-->\n\n# B\n\ntext\n'],
  ['a pre block across blank lines', '# A\n\n<pre>\nline\n\n# inside\n</pre>\n\n# B\n'],
  ['display mathematics across blank lines', '# A\n\n$$\na = b\n\n# c\n$$\n\n# B\n\n$x$ and $y$\n'],
  ['a reference defined in a later piece', '# A\n\nsee [the site][ref] and [ref]\n\n# B\n\n[ref]: https://example.com "Title"\n'],
  ['footnotes defined in a later piece', '# A\n\ntext[^1] and more[^n]\n\n# B\n\n[^1]: the note\n\n# C\n\n[^n]: another\n'],
  ['a list and a quote ended by a heading', '# A\n\n- item\n\n  more\n\n# B\n\n> quote\n\n# C\n'],
  ['CR LF line breaks', '# A\r\n\r\ntext\r\n\r\n# B\r\n\r\n```\r\n\r\n# in\r\n```\r\n'],
  ['headings indented or not after a blank line', '# A\ntext\n# B\n\n   # C\n\n#D\n\n# E\n'],
  [
    'a table too long to read at once, between headings',
    `# A\n\n| a | b |\n|---|---|\n${Array.from({ length: 45_000 }, (_, i) => `| *${i}* | x |\n`).join('')}\n# B\n\ntext\n\n# C\n`,
  ],
];

describe('lexing in pieces', () => {
  it.each(cases)('gives the tokens of the whole: %s', (_name, body) => {
    expect(inPieces(body)).toBe(whole(body));
  });

  it('gives the tokens of the whole for a full document', () => {
    const body = readFileSync(resolve(__dirname, '../browser/fixtures/full.md'), 'utf8');
    expect(inPieces(body)).toBe(whole(body));
  });

  it('cuts only before headings that follow a blank line, outside fenced blocks', () => {
    const body = '# A\n\n```\n\n# in\n```\n\n# B\ntext\n# C\n\n# D\n';
    expect(lexingPieces(body, 1)).toEqual(['# A\n\n```\n\n# in\n```\n\n', '# B\ntext\n# C\n\n', '# D\n']);
    expect(lexingPieces(body, 1000)).toEqual([body]);
  });
});

describe('the leading piece of a long body', () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => `| r${i} | v${i} |\n`).join('');
  const table = `| a | b |\n| --- | :-: |\n${rows(20)}`;
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}\n`).join('');
  // The piece ends where the body is cut: where the expected text begins, or
  // nowhere; the closing line ends the fenced code the piece leaves open.
  const cases: ReadonlyArray<[name: string, body: string, size: number, cutBefore: string | null, closing?: string, limit?: number]> = [
    ['a paragraph after a blank line', 'first line\nsecond\n\nthird\n', 5, 'third\n'],
    ['an image after a blank line', '![a](a.png)\n\n![b](b.png)\n', 5, '![b]'],
    ['a numbered list item after a blank line: not before it', '1. one\n\n2. two\n', 5, null],
    ['a heading after a blank line, past a diagram', '# A\n\n```mermaid\n\n# in\n```\n\n# B\n', 3, '# B\n'],
    ['a long table, between two of its rows', `${table}\nafter\n`, 40, '| r2 |'],
    ['a table whose header has no pipe first: not within it', `a | b\n--- | ---\n${rows(20)}`, 40, null],
    ['pipes in a paragraph with no delimiter row', `| x |\n${rows(20)}`, 40, null],
    ['a table inside fenced code, between two lines of the code', `\`\`\`\n${table}\`\`\`\n`, 40, '| r1 |', '```'],
    ['a table ended by a blank line', `| a |\n| - |\n| 1 |\n\n| p |\n| q |\n`, 18, null],
    ['long fenced code, closed by its own fence', `~~~~ js\n${lines(20)}~~~~\n`, 30, 'line 4\n', '~~~~'],
    ['fenced code that ends before the size is reached: not at its end', `\`\`\`\n${lines(3)}\`\`\`\n`, 30, null],
    ['a diagram: not within it', `\`\`\`mermaid\n${lines(20)}\`\`\`\n`, 30, null],
    ['display mathematics: not within it', `$$\n${lines(20)}$$\n`, 30, null],
    ['a paragraph on one line past the limit, between two of its words', `# Title\n\n${'word '.repeat(400)}\n`, 30, 'word '.repeat(390), '', 240],
    ['a paragraph of Chinese on one line past the limit, after a character', `${'这是文字'.repeat(200)}\n`, 30, '文字这是', '', 240],
    ['a list item on one line past the limit: not within it', `- ${'word '.repeat(400)}\n`, 30, null, '', 240],
    ['one word past the limit: not within it', `${'x'.repeat(2000)}\n`, 30, null, '', 240],
  ];
  it.each(cases)('%s', (_name, body, size, cutBefore, closing = '', limit) => {
    const leading = leadingPieceEnd(body, size, limit ?? body.length);
    if (cutBefore === null) expect(leading).toBeNull();
    else {
      expect(body.slice(leading?.end ?? body.length).startsWith(cutBefore)).toBe(true);
      expect(leading?.closing).toBe(closing);
    }
  });
});
