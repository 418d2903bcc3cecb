// The simulated document of the DOM tests has no compatMode, which the
// typesetter reads when it loads: it would take the document for a
// quirks-mode page, warn on the console and refuse to typeset. The real
// page is a standards-mode document, so the tests say so too.
if (typeof document !== 'undefined' && !('compatMode' in document)) {
  Object.defineProperty(document, 'compatMode', {
    configurable: true,
    get: () => 'CSS1Compat',
  });
}
