// The page side of the typing benchmarks, for Chromium (bench/typing.mjs)
// and the desktop program (bench/typing-desktop.mjs): one character of the
// editor replaced at a position, and the page work of the preview update
// that follows the pause, from the render's start to the end of its task
// (the article's mutation observer runs right after it), with the nodes it
// replaced.

/** Runs in the page; resolves to { work, render, nodes }. */
function keystrokeInPage(position, focus) {
  return new Promise((done) => {
    const editor = document.getElementById('editor');
    const article = document.getElementById('markdown');
    let nodes = 0;
    // The article's blocks stand in its boxes: what is counted is what
    // changed among the article's and the boxes' children.
    const observer = new MutationObserver((records) => {
      const end = performance.now();
      observer.disconnect();
      for (const record of records) {
        if (record.target === article || record.target.parentNode === article) nodes += record.addedNodes.length + record.removedNodes.length;
      }
      const render = performance.getEntriesByName('ombrel-markdown', 'measure')[0];
      done({ work: end - render.startTime, render: render.duration, nodes });
    });
    observer.observe(article, { childList: true, subtree: true });
    if (focus) editor.focus({ preventScroll: true });
    editor.setRangeText(editor.value[position] === '字' ? '文' : '字', position, position + 1, 'end');
    editor.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: '字' }));
  });
}

/**
 * A script expression for the page that makes the keystroke and gives its
 * figures; `position` is an expression of the page too.
 */
export function keystrokeScript(position, { focus = false } = {}) {
  return `(${keystrokeInPage})(${position}, ${focus})`;
}
