// Notice of a new render of the reading area. Every render replaces the
// article's blocks, whoever started it (typing, an accepted document, a
// change of the resource root), so the editor's controllers watch the
// article's children instead of each render call. Changes made by find
// itself (highlight marks and the text around them) are not renders.

function isFindChange(node: Node): boolean {
  return node.nodeType === Node.TEXT_NODE || (node instanceof HTMLElement && node.matches('mark.search-hit'));
}

export function onRender(article: HTMLElement, listener: () => void): void {
  new MutationObserver((records) => {
    const rendered = records.some(
      (record) => ![...record.addedNodes, ...record.removedNodes].every(isFindChange),
    );
    if (rendered) listener();
  }).observe(article, { childList: true });
}
