// The sanitiser profile of rendered documents: HTML only (no SVG or MathML),
// no styles, scripts, frames, objects, forms, media, links to other resources
// or base URLs, no inline styles, source sets, names, autofocus or data
// attributes, and every id prefixed so that no document can shadow the
// page's own elements. The result stays a detached tree of an inert document,
// where nothing loads or runs until the page adopts it.

import createDOMPurify, { type Config } from 'dompurify';

const purifier = createDOMPurify(window);

const profile: Config & { RETURN_DOM_FRAGMENT: true } = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['style', 'script', 'iframe', 'object', 'embed', 'form', 'link', 'meta', 'base', 'video', 'audio'],
  FORBID_ATTR: ['style', 'srcset', 'name', 'autofocus'],
  SANITIZE_NAMED_PROPS: true,
  ALLOW_DATA_ATTR: false,
  RETURN_DOM_FRAGMENT: true,
};

/** The prefix the sanitiser gives every id. */
export const ID_PREFIX = 'user-content-';

export function sanitizeToFragment(html: string): DocumentFragment {
  return purifier.sanitize(disarmEventHandlers(html), profile) ?? document.createDocumentFragment();
}

// Sticky patterns of the HTML tokenizer's states inside a tag.
const TAG_NAME = /[^\t\n\f\r />]*/y;
const SPACES = /[\t\n\f\r ]*/y;
// An attribute's name: its first character may be "=", the rest may not.
const ATTRIBUTE_NAME = /[^\t\n\f\r />][^\t\n\f\r />=]*/y;
const UNQUOTED_VALUE = /[^\t\n\f\r >]*/y;
// Elements whose content the HTML parser reads as text up to their end tag.
const TEXT_ONLY = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes']);

// What reads as an event handler inside text that a tag may yet turn out to
// hold: inside a foreign (SVG or MathML) element, text-only elements and
// comments of HTML are parsed differently, so their content is disarmed too.
const HANDLER_IN_TEXT = /([\t\n\f\r /"'])(on[^\t\n\f\r />=]*[\t\n\f\r ]*(?:=|(?=[/>])))/gi;

const COMMENT_END = /--!?>/g;

/** The end of the match of the sticky `pattern` at `from`. */
function skip(pattern: RegExp, text: string, from: number): number {
  pattern.lastIndex = from;
  return pattern.test(text) ? pattern.lastIndex : from;
}

/** The name that takes the place of the base element's before parsing. */
export const DISARMED_BASE = 'ombrel-disarmed-base';

/** The prefix that takes the place of an event handler's name before parsing. */
export const DISARMED_HANDLER = 'data-ombrel-disarmed-';

/**
 * Renames every attribute whose name begins with "on", and every base
 * element, in the tags of `html`, following the HTML tokenizer's rules for tags, attributes,
 * comments and text-only elements. The browser's parser checks an event
 * handler attribute against the page's content policy as soon as it parses
 * it, even in an inert document, and reports a violation, as it does for a
 * base element's address; renamed, each is an ordinary attribute or element
 * that the sanitiser then drops like any other it does not know. The sanitiser stays what keeps script
 * out; this only keeps the policy's reports for real faults.
 */
export function disarmEventHandlers(html: string): string {
  if (!/on|base/i.test(html)) return html;
  const length = html.length;
  let out = '';
  let at = 0;
  const copyTo = (end: number) => {
    out += html.slice(at, end);
    at = end;
  };
  const copyTextTo = (end: number) => {
    out += html.slice(at, end).replace(HANDLER_IN_TEXT, `$1${DISARMED_HANDLER}$2`);
    at = end;
  };
  while (at < length) {
    const open = html.indexOf('<', at);
    if (open < 0) break;
    copyTo(open);
    const next = html[at + 1] ?? '';
    if (html.startsWith('<!--', at)) {
      // "<!-->" and "<!--->" are whole comments; any other ends at "-->" or "--!>".
      let end = html.startsWith('>', at + 4) ? at + 5 : html.startsWith('->', at + 4) ? at + 6 : length;
      if (end === length) {
        COMMENT_END.lastIndex = at + 4;
        if (COMMENT_END.test(html)) end = COMMENT_END.lastIndex;
      }
      copyTextTo(end);
      continue;
    }
    if (next === '!' || next === '?') {
      const end = html.indexOf('>', at);
      copyTextTo(end < 0 ? length : end + 1);
      continue;
    }
    const endTag = next === '/';
    if (!/[A-Za-z]/.test(html[at + (endTag ? 2 : 1)] ?? '')) {
      copyTo(at + 1);
      continue;
    }
    // The tag's name.
    const nameStart = at + (endTag ? 2 : 1);
    let cursor = skip(TAG_NAME, html, nameStart);
    const name = html.slice(nameStart, cursor).toLowerCase();
    if (!endTag && name === 'base') {
      // A base element is checked against the policy's base-uri as soon as
      // it is parsed; under another name it is an unknown element that the
      // sanitiser drops.
      out += `<${DISARMED_BASE}`;
      at = cursor;
    } else {
      copyTo(cursor);
    }
    // Its attributes, up to the closing ">".
    while (at < length && html[at] !== '>') {
      cursor = skip(SPACES, html, at);
      if (cursor > at || html[at] === '/') {
        copyTo(Math.max(cursor, at + 1));
        continue;
      }
      cursor = skip(ATTRIBUTE_NAME, html, at);
      const attribute = html.slice(at, cursor);
      out += /^on/i.test(attribute) ? DISARMED_HANDLER + attribute : attribute;
      at = cursor;
      cursor = skip(SPACES, html, cursor);
      if (html[cursor] !== '=') continue;
      cursor = skip(SPACES, html, cursor + 1);
      const quote = html[cursor];
      if (quote === '"' || quote === "'") {
        const end = html.indexOf(quote, cursor + 1);
        copyTo(end < 0 ? length : end + 1);
      } else {
        copyTo(skip(UNQUOTED_VALUE, html, cursor));
      }
    }
    copyTo(Math.min(at + 1, length));
    if (endTag) continue;
    if (name === 'plaintext') {
      copyTextTo(length);
      break;
    }
    if (TEXT_ONLY.has(name)) {
      const close = html.toLowerCase().indexOf(`</${name}`, at);
      copyTextTo(close < 0 ? length : close);
    }
  }
  return out + html.slice(at);
}
