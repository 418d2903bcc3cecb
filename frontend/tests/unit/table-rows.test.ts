// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { appendHeldRows, holdBackRows } from '../../src/render/table-rows';

// Rows with white space between them, as the renderer writes them.
const table = (name: string, rows: number, cell = (i: number) => `${name}${i}`) =>
  `<table><thead><tr><th>${name}</th></tr></thead><tbody>${Array.from({ length: rows }, (_, i) => `<tr><td>${cell(i)}</td></tr>\n`).join('')}</tbody></table>`;

const bodyText = (root: ParentNode) => [...root.querySelectorAll('tbody')].map((body) => [...body.children].map((row) => row.textContent).join(','));

describe('the rows of long tables', () => {
  it('holds back the rows after the first of each long table and appends them again in order, across tables', () => {
    const root = document.createElement('div');
    root.innerHTML = table('a', 5) + table('b', 2) + table('c', 4);
    const whole = root.innerHTML;
    const held = holdBackRows(root, 2);
    expect(bodyText(root)).toEqual(['a0,a1', 'b0,b1', 'c0,c1']);
    expect(held.map((rows) => rows.nodes.filter((node) => node.nodeType === Node.ELEMENT_NODE).length)).toEqual([3, 2]);
    appendHeldRows(held, 2);
    expect(bodyText(root)).toEqual(['a0,a1,a2,a3', 'b0,b1', 'c0,c1']);
    // A batch that ends one table's rows goes on with the next table's.
    appendHeldRows(held, 2);
    expect(bodyText(root)).toEqual(['a0,a1,a2,a3,a4', 'b0,b1', 'c0,c1,c2']);
    appendHeldRows(held, 5);
    expect(root.innerHTML).toBe(whole);
    expect(held).toEqual([]);
  });

  it('appends at least an eighth of the rows in place at once', () => {
    const root = document.createElement('div');
    root.innerHTML = table('a', 100);
    const held = holdBackRows(root, 16);
    const sizes: number[] = [];
    while (held.length > 0) {
      const before = root.querySelector('tbody')!.children.length;
      appendHeldRows(held, 1);
      sizes.push(root.querySelector('tbody')!.children.length - before);
    }
    expect(sizes).toEqual([2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 9]);
  });

  it('leaves the rows of a table that holds formulas, whose typesetting needs them in the page', () => {
    const root = document.createElement('div');
    root.innerHTML = table('m', 5, (i) => (i === 4 ? '<span class="math-source">x</span>' : `m${i}`));
    expect(holdBackRows(root, 2)).toEqual([]);
    expect(root.querySelector('tbody')!.children.length).toBe(5);
  });
});
