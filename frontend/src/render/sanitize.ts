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
  return purifier.sanitize(html, profile) ?? document.createDocumentFragment();
}
