// The reading figures under the title and in the status bar: every Chinese
// character counts one, every word of other scripts counts one, and reading
// time assumes 450 counted units a minute.

const HAN = /[\u3400-\u9fff\uf900-\ufaff]/g;
const WORD = /[\p{L}\p{Nd}]+(?:['’-][\p{L}\p{Nd}]+)*/gu;

export function countCharacters(text: string): number {
  let han = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if ((code >= 0x3400 && code <= 0x9fff) || (code >= 0xf900 && code <= 0xfaff)) han += 1;
  }
  const rest = han > 0 ? text.replace(HAN, ' ') : text;
  let words = 0;
  WORD.lastIndex = 0;
  while (WORD.exec(rest) !== null) words += 1;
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
