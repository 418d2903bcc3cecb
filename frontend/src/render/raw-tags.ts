// Guards the raw HTML of a document before it joins the rendered page. Each
// piece of raw HTML is read the way the browser's parser reads it, and
// written back so that it ends where it began, in ordinary text: a tag,
// comment or declaration left open is closed, an unfinished "</" or "<!" is
// shown as text, a raw text element (textarea, title, style …) is closed, and
// foreign or closed-off content (svg, math, select, template) is closed. So
// what follows the piece, the next block's source marker above all, is always
// read as markup of its own and never as part of the document's tag, comment
// or text. The document's class names get a prefix of their own, as its ids
// do, so that no style of the page's interface can reach its elements.

/** The prefix of every class name written in a document's raw HTML. */
export const CLASS_PREFIX = 'md-class-';

const WHITESPACE = /[\t\n\f\r ]/;
const TAG_NAME_END = /[\t\n\f\r />]/;
const LETTER = /[A-Za-z]/;
/** Elements whose content is text up to their own end tag. */
const RAW_TEXT = new Set(['title', 'textarea', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'script']);
/** Elements after whose start tag the rest of the text is text for good. */
const PLAIN_TEXT = 'plaintext';
/** Elements whose content a source marker cannot live in; they are closed at the end of the piece. */
const ENCLOSING = new Set(['svg', 'math', 'select', 'template']);
/** References that stand for the white space which separates class names. */
const WHITESPACE_REFERENCE = /&(?:#0*(?:9|10|12|13|32)(?![0-9]);?|#[xX]0*(?:9|a|A|c|C|d|D|20)(?![0-9A-Fa-f]);?|Tab;|NewLine;)/g;

/** A class attribute's value with the prefix on every name, as a double-quoted value. */
export function prefixClasses(value: string): string {
  const names = value.replace(WHITESPACE_REFERENCE, ' ').split(/[\t\n\f\r ]+/).filter(Boolean);
  return names.map((name) => CLASS_PREFIX + name.replace(/"/g, '&quot;')).join(' ');
}

interface Tag {
  /** The tag's text as it is to be written. */
  text: string;
  /** Lower-case tag name. */
  name: string;
  end: boolean;
  selfClosing: boolean;
  /** Where the tag ended in the source; the source's length if it ran to the end. */
  next: number;
  /** Whether the source ended inside the tag and the tag was closed here. */
  cut: boolean;
}

/** Reads a start or end tag at `start` ("<" followed by a letter, or "</" and a letter). */
function readTag(source: string, start: number): Tag {
  const end = source[start + 1] === '/';
  let i = start + (end ? 2 : 1);
  const nameStart = i;
  while (i < source.length && !TAG_NAME_END.test(source[i])) i++;
  const name = source.slice(nameStart, i).toLowerCase();
  let text = source.slice(start, i);
  let selfClosing = false;
  for (;;) {
    // Between attributes: white space and stray slashes.
    const gapStart = i;
    while (i < source.length && (WHITESPACE.test(source[i]) || source[i] === '/')) {
      selfClosing = source[i] === '/';
      i++;
    }
    text += source.slice(gapStart, i);
    if (i >= source.length) return { text: text + '>', name, end, selfClosing, next: i, cut: true };
    if (source[i] === '>') return { text: text + '>', name, end, selfClosing, next: i + 1, cut: false };
    selfClosing = false;
    // The attribute's name; its first character may be "=".
    const attributeStart = i;
    i++;
    while (i < source.length && !/[\t\n\f\r />=]/.test(source[i])) i++;
    const attribute = source.slice(attributeStart, i).toLowerCase();
    let written = source.slice(attributeStart, i);
    let j = i;
    while (j < source.length && WHITESPACE.test(source[j])) j++;
    if (source[j] !== '=') {
      text += written;
      continue;
    }
    j++;
    while (j < source.length && WHITESPACE.test(source[j])) j++;
    let value: string;
    if (source[j] === '"' || source[j] === "'") {
      const quote = source[j];
      const close = source.indexOf(quote, j + 1);
      if (close === -1) {
        // The text ended inside the value: the value ends here, and so does the tag.
        value = source.slice(j + 1);
        text += attribute === 'class' && !end ? `${written}="${prefixClasses(value)}"` : source.slice(attributeStart) + quote;
        return { text: text + '>', name, end, selfClosing: false, next: source.length, cut: true };
      }
      value = source.slice(j + 1, close);
      j = close + 1;
    } else {
      const valueStart = j;
      while (j < source.length && !WHITESPACE.test(source[j]) && source[j] !== '>') j++;
      value = source.slice(valueStart, j);
    }
    written = attribute === 'class' && !end ? `${written}="${prefixClasses(value)}"` : source.slice(attributeStart, j);
    text += written;
    i = j;
  }
}

/** Where the end tag of a raw text element begins at or after `from`, or -1. */
function rawTextEnd(source: string, from: number, name: string): number {
  // An end tag needs what ends its name; the end of the text is not enough.
  const endTag = new RegExp(`</${name}[\\t\\n\\f\\r />]`, 'gi');
  endTag.lastIndex = from;
  return endTag.exec(source)?.index ?? -1;
}

/** The raw HTML guarded: class names prefixed, and everything left open at its end closed. */
export function guardRawHtml(source: string): string {
  let out = '';
  let i = 0;
  const open: string[] = [];
  const close = (name: string) => {
    const at = open.lastIndexOf(name);
    if (at !== -1) open.splice(at);
  };
  const inForeign = () => open.includes('svg') || open.includes('math');
  while (i < source.length) {
    const lt = source.indexOf('<', i);
    if (lt === -1) {
      out += source.slice(i);
      break;
    }
    out += source.slice(i, lt);
    i = lt;
    const next = source[i + 1];
    if (next === undefined) {
      // A "<" at the end stays text whatever follows it.
      out += '<';
      i++;
    } else if (next === '!') {
      if (source.startsWith('<!--', i)) {
        const body = i + 4;
        let end: number;
        if (source.startsWith('>', body)) end = body + 1;
        else if (source.startsWith('->', body)) end = body + 2;
        else {
          const dashes = source.indexOf('-->', body);
          const bang = source.indexOf('--!>', body);
          if (dashes === -1 && bang === -1) end = -1;
          else if (bang === -1 || (dashes !== -1 && dashes < bang)) end = dashes + 3;
          else end = bang + 4;
        }
        if (end === -1) {
          out += source.slice(i) + '-->';
          i = source.length;
        } else {
          out += source.slice(i, end);
          i = end;
        }
      } else if (inForeign() && source.startsWith('<![CDATA[', i)) {
        const end = source.indexOf(']]>', i + 9);
        out += end === -1 ? source.slice(i) + ']]>' : source.slice(i, end + 3);
        i = end === -1 ? source.length : end + 3;
      } else if (i + 2 >= source.length || (source[i + 2] === '-' && i + 3 >= source.length)) {
        // "<!" or "<!-" at the end would take the next tag into a comment.
        out += '&lt;' + source.slice(i + 1);
        i = source.length;
      } else {
        const end = source.indexOf('>', i + 2);
        out += end === -1 ? source.slice(i) + '>' : source.slice(i, end + 1);
        i = end === -1 ? source.length : end + 1;
      }
    } else if (next === '/') {
      const after = source[i + 2];
      if (after === undefined) {
        // "</" at the end would take the next tag into a comment.
        out += '&lt;/';
        i += 2;
      } else if (after === '>') {
        out += '</>';
        i += 3;
      } else if (LETTER.test(after)) {
        const tag = readTag(source, i);
        out += tag.text;
        i = tag.next;
        close(tag.name);
      } else {
        const end = source.indexOf('>', i + 2);
        out += end === -1 ? source.slice(i) + '>' : source.slice(i, end + 1);
        i = end === -1 ? source.length : end + 1;
      }
    } else if (next === '?') {
      const end = source.indexOf('>', i + 2);
      out += end === -1 ? source.slice(i) + '>' : source.slice(i, end + 1);
      i = end === -1 ? source.length : end + 1;
    } else if (LETTER.test(next)) {
      const tag = readTag(source, i);
      if (tag.name === PLAIN_TEXT && !inForeign()) {
        // Nothing ends plain text; its tag shows as text instead.
        out += '&lt;' + tag.text.slice(1);
        i = tag.next;
        continue;
      }
      out += tag.text;
      i = tag.next;
      if (inForeign()) {
        if (ENCLOSING.has(tag.name) && !tag.selfClosing) open.push(tag.name);
        continue;
      }
      if (RAW_TEXT.has(tag.name)) {
        const end = rawTextEnd(source, i, tag.name);
        if (end === -1) {
          out += source.slice(i) + `</${tag.name}>`;
          i = source.length;
        } else {
          out += source.slice(i, end);
          i = end;
        }
      } else if (ENCLOSING.has(tag.name) && !(tag.selfClosing && (tag.name === 'svg' || tag.name === 'math'))) {
        open.push(tag.name);
      }
    } else {
      out += '<';
      i++;
    }
  }
  for (let n = open.length - 1; n >= 0; n--) out += `</${open[n]}>`;
  return out;
}
