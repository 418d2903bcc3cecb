// Pure rules for the file names and link texts the page handles: which names
// are Markdown documents, and how percent-encoded text reads. Every part of
// the view asks these, so that a picked file, a dropped file and a link
// agree on what a Markdown document is.

const MARKDOWN_NAME = /\.(?:md|markdown|mdown|mkd)$/i;

/** Whether a file name or link path ends in one of the Markdown extensions (in any case). */
export function isMarkdownName(name: string): boolean {
  return MARKDOWN_NAME.test(name);
}

/** The text with its percent escapes decoded as UTF-8, or null when an escape is malformed or not UTF-8. */
export function decodePercent(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}
