// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { appendToParts, cutIntoParts, joinParts, PART_CLASS, PART_ROWS, PARTED_CLASS } from '../../src/render/table-parts';

// A table in its scroll region, with white space after each row, as the renderer writes it.
const region = (rows: number, cell = (i: number) => `r${i}`) => {
  const holder = document.createElement('div');
  holder.innerHTML = `<table class="wide-table"><thead><tr><th>h</th><th>g</th></tr></thead><tbody>${Array.from({ length: rows }, (_, i) => `<tr><td>${cell(i)}</td><td>x</td></tr>\n`).join('')}</tbody></table>`;
  return holder;
};
const cut = (holder: HTMLElement) => {
  cutIntoParts(holder, holder.querySelector('table')!);
  return holder;
};
const rowCounts = (holder: HTMLElement) => [...holder.querySelectorAll('tbody')].map((body) => body.children.length);

describe('long tables in parts', () => {
  it('cuts the rows after the first part into parts of as many rows, keeping every row, its text and its order', () => {
    const rows = 2 * PART_ROWS + 234;
    const holder = region(rows);
    const text = holder.textContent;
    cut(holder);
    expect(rowCounts(holder)).toEqual([PART_ROWS, PART_ROWS, 234]);
    expect(holder.textContent).toBe(text);
    expect(holder.classList.contains(PARTED_CLASS)).toBe(true);
    expect(holder.style.getPropertyValue('--table-columns')).toBe('2');
    const parts = [...holder.querySelectorAll(`:scope > .${PART_CLASS}`)] as HTMLElement[];
    expect(parts.map((part) => part.style.getPropertyValue('--part-rows'))).toEqual([String(PART_ROWS), '234']);
    // The parts' columns are laid out as the table's.
    expect(parts.every((part) => part.querySelector('table')!.className === 'wide-table')).toBe(true);
  });

  it.each([
    ['not longer than a part', PART_ROWS, (i: number) => `r${i}`],
    ['with a cell that spans rows', PART_ROWS + 10, (i: number) => (i === 3 ? '<td rowspan="2">s</td>' : `r${i}`)],
  ])('leaves a table %s whole', (_name, rows, cell) => {
    const holder = cut(region(rows, cell));
    expect(rowCounts(holder)).toEqual([rows]);
    expect(holder.classList.contains(PARTED_CLASS)).toBe(false);
  });

  it.each([1, 7, PART_ROWS - 1, PART_ROWS, PART_ROWS + 1, 3 * PART_ROWS])(
    'gives the parts of the whole table when its rows arrive %i at a time',
    (batch) => {
      const rows = 3 * PART_ROWS + 17;
      const whole = cut(region(rows)).innerHTML;
      // The table arrives with its first rows, cut as any table is; the rest follow in batches.
      const source = region(rows);
      const holder = cut(region(Math.min(batch, rows)));
      const all = [...source.querySelector('tbody')!.childNodes];
      for (let at = 2 * Math.min(batch, rows); at < all.length; at += 2 * batch) appendToParts(holder, all.slice(at, at + 2 * batch));
      expect(holder.innerHTML).toBe(whole);
    },
  );

  it('joins the parts again into the one table they were cut from, for paper', () => {
    const holder = region(2 * PART_ROWS + 3);
    const table = holder.innerHTML;
    const root = document.createElement('div');
    root.append(cut(holder));
    joinParts(root);
    expect(holder.innerHTML).toBe(table);
    expect(holder.classList.contains(PARTED_CLASS)).toBe(false);
  });
});
