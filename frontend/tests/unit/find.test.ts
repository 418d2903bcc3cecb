// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearMarks, findOffsets, lowerWithOffsets, markMatches, originalOffset } from '../../src/editor/find-search';
import { closeFind, installFind, nextMatch, openFind, refreshFind } from '../../src/editor/find';
import { endJob, startJob } from '../../src/render/jobs';
import { state } from '../../src/state';
import { buildMarkup } from '../../src/ui/markup';

function container(html: string): HTMLElement {
  const root = document.createElement('article');
  root.innerHTML = html;
  return root;
}

describe('matching', () => {
  it('finds non-overlapping matches left to right, at most the limit', () => {
    expect(findOffsets('aaaa', 'aa')).toEqual([0, 2]);
    expect(findOffsets('abcabc', 'bc')).toEqual([1, 4]);
    expect(findOffsets('abc', '')).toEqual([]);
    expect(findOffsets('x'.repeat(2500), 'x')).toHaveLength(2000);
  });

  it('maps offsets back where lower-casing lengthens the text', () => {
    const text = 'İstanbul Bar';
    const { lower, origin } = lowerWithOffsets(text);
    const at = lower.indexOf('bar');
    expect(text.slice(originalOffset(origin, at, false), originalOffset(origin, at + 3, true))).toBe('Bar');
    const start = lower.indexOf('i');
    expect(text.slice(originalOffset(origin, start, false), originalOffset(origin, start + 1, true))).toBe('İ');
  });
});

describe('marks in the rendered document', () => {
  it('highlights a match across bold text in two pieces that count as one', () => {
    const root = container('<p>Hello <strong>Wor</strong>ld and world</p>');
    const matches = markMatches(root, 'world');
    expect(matches).toHaveLength(2);
    expect(matches[0].map((mark) => mark.textContent)).toEqual(['Wor', 'ld']);
    expect(matches[0][0].parentElement!.tagName).toBe('STRONG');
    expect(matches[1].map((mark) => mark.textContent)).toEqual(['world']);
    expect(root.textContent).toBe('Hello World and world');
  });

  it('leaves out the labels and buttons the view adds', () => {
    const root = container(
      '<div class="code-block"><span class="code-language">python</span><button>复制 python</button><pre><code>python</code></pre></div>' +
        '<span class="image-placeholder"><strong>python</strong></span>',
    );
    const matches = markMatches(root, 'python');
    expect(matches).toHaveLength(1);
    expect(matches[0][0].parentElement!.tagName).toBe('CODE');
  });

  it('takes several matches in one text node and puts the text back when cleared', () => {
    const root = container('<p>ab AB ab</p><p>tail</p>');
    const before = root.innerHTML;
    const matches = markMatches(root, 'ab');
    expect(matches.map((marks) => marks[0].textContent)).toEqual(['ab', 'AB', 'ab']);
    clearMarks(root);
    expect(root.innerHTML).toBe(before);
    expect(root.querySelector('p')!.childNodes).toHaveLength(1);
  });

  it('stops at 2000 matches', () => {
    const root = container(`<p>${'cat '.repeat(2500)}</p>`);
    expect(markMatches(root, 'cat')).toHaveLength(2000);
    expect(root.querySelectorAll('mark')).toHaveLength(2000);
  });
});

describe('the find bar', () => {
  beforeAll(() => {
    document.body.innerHTML = `<div id="app">${buildMarkup(false)}</div>`;
    Element.prototype.scrollIntoView = function () {};
    // A document is open: the toggle is enabled and can take the focus back.
    (document.getElementById('find-toggle') as HTMLButtonElement).disabled = false;
    installFind();
  });

  beforeEach(() => {
    vi.useFakeTimers();
    state.editing = false;
    state.editorText = '';
  });

  afterEach(() => {
    closeFind(false);
    vi.useRealTimers();
  });

  const article = () => document.getElementById('markdown')!;
  const count = () => document.getElementById('find-count')!.textContent;
  const current = () => [...article().querySelectorAll('mark.search-current')].map((mark) => mark.textContent).join('|');

  function type(query: string): void {
    const input = document.getElementById('find-input') as HTMLInputElement;
    input.value = query;
    input.dispatchEvent(new Event('input'));
    vi.advanceTimersByTime(120);
  }

  it('cycles through the matches both ways', () => {
    article().innerHTML = '<p>one <em>t</em>wo</p><p>two</p><p>three two</p>';
    openFind();
    type('two');
    expect(count()).toBe('1 / 3');
    expect(current()).toBe('t|wo');
    nextMatch(false);
    nextMatch(false);
    expect(count()).toBe('3 / 3');
    nextMatch(false);
    expect(count()).toBe('1 / 3');
    nextMatch(true);
    expect(count()).toBe('3 / 3');
    expect(current()).toBe('two');
    nextMatch(true);
    expect(count()).toBe('2 / 3');
  });

  it('goes to the first match once a long article is complete, when typed while it found none yet', async () => {
    article().innerHTML = '<p>the start</p>';
    let finish = () => {};
    const job = { cancel() {}, finished: new Promise<void>((resolve) => (finish = resolve)) };
    startJob(article(), job);
    openFind();
    type('ending');
    expect(count()).toBe('无匹配');
    // The rest of the document joins the article, and the render ends.
    article().insertAdjacentHTML('beforeend', '<p>the ending</p>');
    await vi.advanceTimersByTimeAsync(0);
    endJob(article(), job);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(count()).toBe('1 / 1');
    expect(current()).toBe('ending');
  });

  it('waits 120 ms after the last key', () => {
    article().innerHTML = '<p>alpha beta</p>';
    openFind();
    const input = document.getElementById('find-input') as HTMLInputElement;
    input.value = 'beta';
    input.dispatchEvent(new Event('input'));
    vi.advanceTimersByTime(119);
    expect(article().querySelector('mark')).toBeNull();
    vi.advanceTimersByTime(1);
    expect(count()).toBe('1 / 1');
  });

  it('searches again 80 ms after "highlighted", moving only when typing was also waiting', () => {
    article().innerHTML = '<p>k1 k2 k3</p>';
    openFind();
    type('k');
    nextMatch(false);
    // New text arrives in the document (a highlighted code block): the current match stays.
    article().querySelector('p')!.append(' k4');
    article().dispatchEvent(new Event('highlighted'));
    vi.advanceTimersByTime(79);
    expect(count()).toBe('2 / 3');
    vi.advanceTimersByTime(1);
    expect(count()).toBe('2 / 4');

    const input = document.getElementById('find-input') as HTMLInputElement;
    input.value = 'k';
    input.dispatchEvent(new Event('input'));
    article().dispatchEvent(new Event('highlighted'));
    vi.advanceTimersByTime(80);
    expect(count()).toBe('1 / 4');
  });

  it('shows the cap with a plus and disables the buttons without matches', () => {
    article().innerHTML = `<p>${'cat '.repeat(2500)}</p>`;
    openFind();
    type('cat');
    expect(count()).toBe('1 / 2000+');
    type('dog');
    expect(count()).toBe('无匹配');
    expect((document.getElementById('find-next') as HTMLButtonElement).disabled).toBe(true);
    expect((document.getElementById('find-prev') as HTMLButtonElement).disabled).toBe(true);
    type('');
    expect(count()).toBe('输入关键词');
  });

  it('opens the closed details around the current match', () => {
    article().innerHTML = '<p>needle</p><details><summary>more</summary><details><p>a needle</p></details></details>';
    openFind();
    type('needle');
    const outer = article().querySelector('details')!;
    expect(outer.open).toBe(false);
    nextMatch(false);
    expect(outer.open).toBe(true);
    expect(outer.querySelector('details')!.open).toBe(true);
  });

  it('keeps the current match when searching again, and clears every mark when closed', () => {
    article().innerHTML = '<p>x1 x2 x3</p>';
    openFind();
    type('x');
    nextMatch(false);
    refreshFind();
    expect(count()).toBe('2 / 3');
    expect(current()).toBe('x');
    closeFind(false);
    expect(article().querySelector('mark')).toBeNull();
    expect(article().innerHTML).toBe('<p>x1 x2 x3</p>');
  });

  it('searches the source only in edit mode', () => {
    article().innerHTML = '<p>rendered</p>';
    state.editorText = '# Source\n\nsource text';
    state.editing = true;
    openFind();
    const scope = document.getElementById('find-scope') as HTMLSelectElement;
    scope.value = 'source';
    scope.dispatchEvent(new Event('change'));
    type('source');
    expect(count()).toBe('1 / 2');
    const editor = document.getElementById('editor') as HTMLTextAreaElement;
    editor.value = state.editorText;
    nextMatch(false);
    expect([editor.selectionStart, editor.selectionEnd]).toEqual([10, 16]);

    // Leaving edit mode takes the search back to the preview.
    state.editing = false;
    refreshFind();
    expect(scope.value).toBe('preview');
    expect(count()).toBe('无匹配');
  });

  it('closes on Escape in the bar without letting it reach the page', () => {
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    openFind();
    const input = document.getElementById('find-input')!;
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.getElementById('find-bar')!.hidden).toBe(true);
    expect(outside).not.toHaveBeenCalled();
    expect(document.activeElement!.id).toBe('find-toggle');
    document.removeEventListener('keydown', outside);
  });
});
