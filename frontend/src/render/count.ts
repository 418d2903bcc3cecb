// The reading figures under the title and in the status bar: every Chinese
// character counts one, every word of other scripts counts one, and reading
// time assumes 450 counted units a minute.
//
// A word is a run of letters and digits, joined by "'", "’" or "-" to further
// runs (the expression /[\p{L}\p{Nd}]+(?:['’-][\p{L}\p{Nd}]+)*/u over the text
// with the Chinese characters blanked out). The text is read once, character
// by character: a long document's text runs to millions of characters, and
// blanking and matching it with expressions took the better part of a second.

// What a character is to the count.
const OTHER = 0;
const HAN = 1;
const WORD = 2;
const JOINER = 3;

const WORD_CHARACTER = /^[\p{L}\p{Nd}]$/u;

/** Whether each character of the basic plane outside ASCII is a letter or digit: 0 not known yet, 1 no, 2 yes. */
const basicPlane = new Uint8Array(0x10000);

function isHan(code: number): boolean {
  return (code >= 0x3400 && code <= 0x9fff) || (code >= 0xf900 && code <= 0xfaff);
}

/** The kind of the character (a whole code point) at `code`. */
function kindOf(code: number): number {
  if (code < 0x80) {
    if ((code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || (code >= 0x30 && code <= 0x39)) return WORD;
    return code === 0x27 || code === 0x2d ? JOINER : OTHER;
  }
  if (isHan(code)) return HAN;
  if (code === 0x2019) return JOINER;
  if (code > 0xffff) return WORD_CHARACTER.test(String.fromCodePoint(code)) ? WORD : OTHER;
  let known = basicPlane[code];
  if (known === 0) {
    known = WORD_CHARACTER.test(String.fromCharCode(code)) ? 2 : 1;
    basicPlane[code] = known;
  }
  return known === 2 ? WORD : OTHER;
}

export function countCharacters(text: string): number {
  let han = 0;
  let words = 0;
  let inWord = false;
  for (let i = 0; i < text.length; ) {
    const code = text.codePointAt(i)!;
    const size = code > 0xffff ? 2 : 1;
    const kind = kindOf(code);
    if (kind === HAN) han += 1;
    if (kind === WORD) {
      if (!inWord) words += 1;
      inWord = true;
    } else if (!(kind === JOINER && inWord && i + size < text.length && kindOf(text.codePointAt(i + size)!) === WORD)) {
      inWord = false;
    }
    i += size;
  }
  return han + words;
}

export function readingMinutes(count: number): number {
  return Math.max(1, Math.ceil(count / 450));
}

const numberFormat = new Intl.NumberFormat('zh-CN');

export function formatCount(count: number): string {
  return `${numberFormat.format(count)} 字`;
}

export function readingTimeText(count: number): string {
  return `约 ${readingMinutes(count)} 分钟阅读`;
}

/** How many characters of each end of a text `seamWords` needs: a word character and a joiner. */
const EDGE_CHARACTERS = 2;

/** The first and the last two characters (whole code points) of a text. */
export function textEdges(text: string): { head: string; tail: string } {
  const points = Array.from(text.slice(0, 2 * EDGE_CHARACTERS));
  const last = Array.from(text.slice(-2 * EDGE_CHARACTERS));
  return { head: points.slice(0, EDGE_CHARACTERS).join(''), tail: last.slice(-EDGE_CHARACTERS).join('') };
}

function joins(code: number | undefined): boolean {
  if (code === undefined) return false;
  const kind = kindOf(code);
  return kind === WORD || kind === JOINER;
}

/** Whether the first (`at` 0) or last (`at` -1) character of a text is one that a word may run on across. */
export function mayJoin(text: string, at: 0 | -1): boolean {
  return joins(at === 0 ? text.codePointAt(0) : Array.from(text).pop()?.codePointAt(0));
}

/**
 * The words that two texts counted apart count twice when they follow each
 * other: 1 when a word runs on across the seam between `tail` (the end of the
 * first text, from `textEdges`) and `head` (the start of the second), else 0.
 * So the count of a text made of pieces is the sum of theirs less their seams.
 */
export function seamWords(tail: string, head: string): number {
  if (!mayJoin(tail, -1) || !mayJoin(head, 0)) return 0;
  return countCharacters(tail) + countCharacters(head) - countCharacters(tail + head);
}
