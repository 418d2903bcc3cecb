// Generated Markdown documents for the benchmarks: mixed Chinese and English
// paragraphs with emphasis, code spans, links and footnote references,
// headings, lists, tables, fenced code in four languages and quotes, drawn
// from a seeded generator so that every run sees the same text.

function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const pick = (list) => list[Math.floor(next() * list.length)];
  return { next, pick };
}

const HAN = '的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研质';
const WORDS = 'reader quiet markdown document outline render paragraph window folder render theme value focus margin syntax layout editor preview scroll anchor table column footnote diagram formula'.split(' ');

function sentence(random) {
  const parts = [];
  const length = 3 + Math.floor(random.next() * 5);
  for (let i = 0; i < length; i++) {
    if (random.next() < 0.35) {
      const count = 1 + Math.floor(random.next() * 4);
      parts.push(Array.from({ length: count }, () => random.pick(WORDS)).join(' '));
    } else {
      let han = '';
      const count = 4 + Math.floor(random.next() * 12);
      for (let j = 0; j < count; j++) han += HAN[Math.floor(random.next() * HAN.length)];
      parts.push(han);
    }
  }
  const decorated = parts.map((part) => {
    const roll = random.next();
    if (roll < 0.06) return `**${part}**`;
    if (roll < 0.1) return `*${part}*`;
    if (roll < 0.14) return `\`${part.split(' ')[0]}\``;
    if (roll < 0.17) return `[${part}](https://example.com/${random.pick(WORDS)})`;
    return part;
  });
  return decorated.join('，') + '。';
}

function paragraph(random, footnotes) {
  let text = Array.from({ length: 2 + Math.floor(random.next() * 4) }, () => sentence(random)).join('');
  if (random.next() < 0.15) {
    footnotes.count += 1;
    text += `[^n${footnotes.count}]`;
    footnotes.definitions.push(`[^n${footnotes.count}]: ${sentence(random)}`);
  }
  return text;
}

const CODE = {
  js: 'function render(text, container) {\n  const tokens = lex(text);\n  for (const token of tokens) {\n    container.append(token.html);\n  }\n  return tokens.length;\n}',
  python: 'def count(text: str) -> int:\n    total = 0\n    for line in text.splitlines():\n        total += len(line.split())\n    return total',
  rust: 'fn main() {\n    let words: Vec<&str> = "a b c".split(\' \').collect();\n    println!("{}", words.len());\n}',
  sql: 'SELECT name, count(*) AS total\nFROM documents\nWHERE opened_at > now() - interval \'7 days\'\nGROUP BY name\nORDER BY total DESC;',
};

function block(random, footnotes, index) {
  const roll = random.next();
  if (index % 12 === 0) return `${'#'.repeat(1 + Math.floor(random.next() * 3))} ${sentence(random).slice(0, 24)}`;
  if (roll < 0.55) return paragraph(random, footnotes);
  if (roll < 0.7) {
    const ordered = random.next() < 0.4;
    return Array.from({ length: 3 + Math.floor(random.next() * 4) }, (_, i) => `${ordered ? `${i + 1}.` : '-'} ${sentence(random)}`).join('\n');
  }
  if (roll < 0.8) {
    const rows = Array.from({ length: 3 + Math.floor(random.next() * 6) }, () =>
      `| ${random.pick(WORDS)} | v${Math.floor(random.next() * 10)}.${Math.floor(random.next() * 10)} | ${sentence(random).slice(0, 12)} | ${Math.floor(random.next() * 100)}% | ${random.pick(WORDS)} |`,
    );
    return ['| 名称 | 版本 | 说明 | 进度 | 备注 |', '| --- | --- | --- | --- | --- |', ...rows].join('\n');
  }
  if (roll < 0.9) {
    const language = random.pick(Object.keys(CODE));
    return '```' + language + '\n' + CODE[language] + '\n```';
  }
  return '> ' + sentence(random);
}

/** A document of at most `bytes` bytes of UTF-8, footnote definitions included. */
export function documentOfSize(bytes, seed) {
  const random = generator(seed);
  const footnotes = { count: 0, definitions: [] };
  const blocks = [];
  let size = 0;
  for (let index = 0; ; index++) {
    const definitions = footnotes.definitions.length;
    const text = block(random, footnotes, index);
    const added = Buffer.byteLength(text) + 2 + footnotes.definitions.slice(definitions).reduce((sum, line) => sum + Buffer.byteLength(line) + 1, 0);
    if (size + added > bytes) {
      footnotes.definitions.length = definitions;
      break;
    }
    blocks.push(text);
    size += added;
  }
  return blocks.join('\n\n') + '\n\n' + footnotes.definitions.join('\n') + '\n';
}

// Documents of one unusual shape each, for the bad-input benchmark: every
// one but the image document fills `bytes` (at most) with a single kind of
// block, so that no mix of blocks hides what that kind costs.

/** A sentence of the seeded generator without its Markdown decoration. */
function plainSentence(random) {
  return sentence(random).replace(/[*`[\]]|\(https:[^)]*\)/g, '');
}

/** Sentences of the seeded generator, with no Markdown decoration, until `bytes` is reached. */
function plainSentences(random, bytes, separator) {
  const parts = [];
  let size = 0;
  for (;;) {
    const text = plainSentence(random);
    const added = Buffer.byteLength(text) + Buffer.byteLength(separator);
    if (size + added > bytes) return parts;
    parts.push(text);
    size += added;
  }
}

/** One paragraph on one line of at most `bytes` bytes. */
export function oneParagraph(bytes, seed) {
  return plainSentences(generator(seed), bytes - 1, '').join('') + '\n';
}

/** `count` short paragraphs of one line each (about 70 bytes, so that 100,000 stay under 8 MiB). */
export function oneLineParagraphs(count, seed) {
  const random = generator(seed);
  return Array.from({ length: count }, (_, i) => `第 ${i + 1} 段：${plainSentence(random).slice(0, 20)}`).join('\n\n') + '\n';
}

/**
 * `count` headings of three levels and nothing else; one in five repeats an
 * earlier title, so their ids need numbering as in a long manual.
 */
export function headingsOnly(count, seed) {
  const random = generator(seed);
  const titles = [];
  for (let i = 0; i < count; i++) {
    const title = i % 5 === 4 ? random.pick(titles) : plainSentence(random).slice(0, 24);
    titles.push(title);
  }
  return titles.map((title, i) => `${'#'.repeat(1 + (i % 3))} ${title}`).join('\n\n') + '\n';
}

/** One table of five columns, rows until `bytes` is reached. */
export function oneTable(bytes, seed) {
  const random = generator(seed);
  const lines = ['| 名称 | 版本 | 说明 | 进度 | 备注 |', '| --- | --- | --- | --- | --- |'];
  let size = lines.reduce((sum, line) => sum + Buffer.byteLength(line) + 1, 0);
  for (;;) {
    const line = `| ${random.pick(WORDS)} | v${Math.floor(random.next() * 10)}.${Math.floor(random.next() * 10)} | ${sentence(random).slice(0, 16)} | ${Math.floor(random.next() * 100)}% | ${random.pick(WORDS)} |`;
    const added = Buffer.byteLength(line) + 1;
    if (size + added > bytes) break;
    lines.push(line);
    size += added;
  }
  return lines.join('\n') + '\n';
}

/** One fenced JavaScript block of at most `bytes` bytes. */
export function oneCodeBlock(bytes, seed) {
  const random = generator(seed);
  const lines = [];
  let size = Buffer.byteLength('```js\n```\n');
  for (let i = 0; ; i++) {
    const line = `const ${random.pick(WORDS)}${i} = render(${JSON.stringify(random.pick(WORDS))}, ${Math.floor(random.next() * 1000)}); // ${random.pick(WORDS)}`;
    const added = Buffer.byteLength(line) + 1;
    if (size + added > bytes) break;
    lines.push(line);
    size += added;
  }
  return '```js\n' + lines.join('\n') + '\n```\n';
}

/**
 * `count` images by relative path, each in a short paragraph: all but the
 * names in `present` point at files that do not exist, so that nothing is
 * asked of the network and almost every image fails to load.
 */
export function manyImages(count, present, seed) {
  const random = generator(seed);
  const blocks = [];
  for (let i = 0; i < count; i++) {
    const path = i % Math.ceil(count / present.length) === 0 ? present[(i / Math.ceil(count / present.length)) % present.length] : `images/missing-${i}.png`;
    blocks.push(`![图 ${i}](${path})\n${sentence(random)}`);
  }
  return blocks.join('\n\n') + '\n';
}
