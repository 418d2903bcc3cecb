// The closing footnote section. The footnote extension writes a definition's
// label into its back-references' accessible names as it stands; a label is
// text of the document, so this section is drawn here with the label escaped
// where the attribute is made, and the sanitiser is not the only guard. The
// markup is otherwise the extension's own: ids from the percent-encoded
// label, one back-reference per reference, the last one numbered from 2.

import type { MarkedExtension, Token } from 'marked';

export const FOOTNOTE_PREFIX = 'footnote-';
export const FOOTNOTES_HEADING = '脚注';
export const FOOTNOTES_HEADING_CLASS = 'footnotes-title';
export const FOOTNOTES_CLASS = 'footnotes';
export const BACK_REFERENCE_LABEL = '返回引用 {0}';

interface FootnoteItem {
  label: string;
  content: Token[];
  refs: unknown[];
}

/** Text made safe for an attribute value in double quotes and for element content. */
export function escapeAttribute(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

/** The accessible name of a back-reference to the footnote with this label, escaped. */
export function backReferenceLabel(label: string): string {
  return escapeAttribute(BACK_REFERENCE_LABEL.replace('{0}', () => label));
}

export const footnoteSection: MarkedExtension = {
  extensions: [
    {
      name: 'footnotes',
      renderer(token) {
        const items = (token.items ?? []) as FootnoteItem[];
        if (items.length === 0) return '';
        let list = '';
        for (const { label, content, refs } of items) {
          const id = encodeURIComponent(label);
          const body = this.parser.parse(content).trimEnd();
          const inParagraph = body.endsWith('</p>');
          let item = `<li id="${FOOTNOTE_PREFIX}${id}">\n${inParagraph ? body.replace(/<\/p>$/, '') : body}`;
          const name = backReferenceLabel(label);
          refs.forEach((_ref, index) => {
            const suffix = index > 0 ? `-${index + 1}` : '';
            const mark = index > 0 ? `↩<sup>${index + 1}</sup>` : '↩';
            item += ` <a href="#${FOOTNOTE_PREFIX}ref-${id}${suffix}" data-footnote-backref aria-label="${name}">${mark}</a>`;
          });
          item += inParagraph ? '</p>\n' : '\n';
          list += `${item}</li>\n`;
        }
        return (
          `<section class="${FOOTNOTES_CLASS}" data-footnotes>\n` +
          `<h2 id="${FOOTNOTE_PREFIX}label" class="${FOOTNOTES_HEADING_CLASS}">${FOOTNOTES_HEADING}</h2>\n` +
          `<ol>\n${list}</ol>\n</section>\n`
        );
      },
    },
  ],
};
