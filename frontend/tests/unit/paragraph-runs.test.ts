// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { cutIntoRuns, cutPlace, joinRuns, LONG_PARAGRAPH, PARAGRAPH_RUN_CLASS, RUN_CHARACTERS } from '../../src/render/paragraph-runs';

const paragraphOf = (html: string) => {
  const holder = document.createElement('div');
  holder.innerHTML = `<p>${html}</p>`;
  return holder;
};
const runsOf = (holder: HTMLElement) => [...holder.querySelectorAll(`p > .${PARAGRAPH_RUN_CLASS}`)] as HTMLElement[];

const words = (count: number) => Array.from({ length: count }, (_, i) => `word${i}`).join(' ');
const chinese = (count: number) => '这是一个很长的段落，没有空格。'.repeat(Math.ceil(count / 15)).slice(0, count);

describe('very long paragraphs in runs', () => {
  it.each([
    ['words with inline elements between them', `${words(6000)} <em>stress ${words(40)}</em> <a href="#x">a link</a> ${words(9000)} <code>a b</code>${words(3000)}`],
    ['Chinese text without spaces', `${chinese(3 * RUN_CHARACTERS)}<strong>重点</strong>${chinese(RUN_CHARACTERS)}`],
  ])('cuts %s between words, keeping its text, its elements and their order', (_name, html) => {
    const holder = paragraphOf(html);
    const original = holder.innerHTML;
    const text = holder.textContent;
    cutIntoRuns(holder.querySelector('p')!);
    const runs = runsOf(holder);
    expect(runs.length).toBeGreaterThan(2);
    expect(holder.textContent).toBe(text);
    // Only runs stand in the paragraph, and no element is cut.
    expect(holder.querySelector('p')!.children.length).toBe(runs.length);
    expect(holder.querySelectorAll('em, a, code, strong').length).toBe(original.match(/<(em|a|code|strong)\b/g)!.length);
    for (const run of runs.slice(0, -1)) {
      const runText = run.textContent!;
      expect(run.style.getPropertyValue('--run-characters')).toBe(String(runText.length));
      // A run is cut once it reaches its size, at the next place a line may break.
      expect(runText.length).toBeGreaterThanOrEqual(RUN_CHARACTERS);
      expect(runText.length).toBeLessThan(RUN_CHARACTERS + 200);
      expect(runText.slice(-1)).toMatch(/[ \u4e00-\u9fff，。]/);
    }
    joinRuns(holder);
    holder.normalize();
    expect(holder.innerHTML).toBe(original);
  });

  it.each([
    ['a paragraph of the longest size that stays whole', 'x '.repeat(LONG_PARAGRAPH / 2)],
    ['one word longer than a run', 'x'.repeat(LONG_PARAGRAPH * 2)],
  ])('leaves %s as it is', (_name, html) => {
    const holder = paragraphOf(html);
    const original = holder.innerHTML;
    cutIntoRuns(holder.querySelector('p')!);
    expect(holder.innerHTML).toBe(original);
  });

  it.each([
    ['a space at the wanted place', 'aaaa bbbb', 5, 5],
    ['a space after it', 'aaaa bbbb cc', 6, 10],
    ['a Chinese character', 'ab中文cd', 3, 3],
    ['no place but a no-break space', 'aa\u00a0bb', 2, -1],
    ['a text shorter than wanted', 'a b', 9, -1],
  ])('cuts at %s', (_name, text, wanted, place) => {
    expect(cutPlace(text, wanted)).toBe(place);
  });
});
