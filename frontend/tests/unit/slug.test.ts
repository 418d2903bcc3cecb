import { describe, expect, it } from 'vitest';
import { Slugger, slugBase } from '../../src/render/slug';

describe('heading slugs', () => {
  it.each([
    ['Hello World', 'md-hello-world'],
    ['你好，世界', 'md-你好世界'],
    ['!!!', 'md-section'],
    ['  Mixed   CASE_and-dash  ', 'md-mixed-case_and-dash'],
    ['Ünïcode 123', 'md-ünïcode-123'],
    ['a/b.c', 'md-abc'],
  ])('%s gives %s', (text, id) => {
    expect(slugBase(text)).toBe(id);
  });

  it('counts on for repeated headings and skips ids already given', () => {
    const slugger = new Slugger();
    expect(['Intro', 'Intro', 'Intro-2'].map((text) => slugger.slug(text))).toEqual([
      'md-intro',
      'md-intro-2',
      'md-intro-2-2',
    ]);
  });

  it('keeps counting per base', () => {
    const slugger = new Slugger();
    expect(['A', 'B', 'A', 'A', 'B'].map((text) => slugger.slug(text))).toEqual([
      'md-a',
      'md-b',
      'md-a-2',
      'md-a-3',
      'md-b-2',
    ]);
  });

  it('never gives an id that another element of the render holds', () => {
    const slugger = new Slugger(['md-anchor-target', 'md-anchor-target-2']);
    expect(['Anchor target', 'Anchor target', 'Other'].map((text) => slugger.slug(text))).toEqual([
      'md-anchor-target-3',
      'md-anchor-target-4',
      'md-other',
    ]);
  });

  it('starts afresh in every render', () => {
    expect(new Slugger().slug('Intro')).toBe('md-intro');
    expect(new Slugger().slug('Intro')).toBe('md-intro');
  });
});
