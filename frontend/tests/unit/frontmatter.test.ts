import { describe, expect, it } from 'vitest';
import { FRONT_MATTER_ERROR, splitFrontMatter } from '../../src/render/frontmatter';

describe('front matter split', () => {
  it('splits a YAML block and keeps the body offset into the full text', () => {
    const text = '---\ntitle: 春天\ntags: [a, b]\n---\n# Body\n';
    const split = splitFrontMatter(text);
    expect(split.frontMatter).toEqual({ source: 'title: 春天\ntags: [a, b]', title: '春天', error: '' });
    expect(split.body).toBe('# Body\n');
    expect(text.slice(split.offset)).toBe(split.body);
  });

  it.each([
    ['CR LF line breaks', '---\r\ntitle: x\r\n---\r\nbody', 'body'],
    ['a closing "..." line', '---\ntitle: x\n...\nbody', 'body'],
    ['trailing blanks on the fences', '---  \ntitle: x\n---\t\nbody', 'body'],
    ['a byte-order mark', '\uFEFF---\ntitle: x\n---\nbody', 'body'],
    ['a closing fence at the end of the text', '---\ntitle: x\n---', ''],
    ['a key beginning with a Chinese character', '---\n标题: x\n---\nbody', 'body'],
  ])('accepts %s', (_name, text, body) => {
    const split = splitFrontMatter(text);
    expect(split.frontMatter).not.toBeNull();
    expect(split.body).toBe(body);
  });

  it.each([
    ['no key-like line', '---\njust a line\n---\nbody'],
    ['no closing fence', '---\ntitle: x\nbody'],
    ['text before the fence', 'intro\n---\ntitle: x\n---\n'],
    ['a key line beginning with a symbol', '---\n- a: b\n---\n'],
    ['a key line beginning beyond the basic plane', '---\n😀: b\n---\n'],
    ['a fence with other text after it', '---x\ntitle: y\n---\n'],
  ])('keeps the whole text as body with %s', (_name, text) => {
    const split = splitFrontMatter(text);
    expect(split.frontMatter).toBeNull();
    expect(split.body).toBe(text);
    expect(split.offset).toBe(0);
  });

  it.each([
    ['a duplicate key', 'title: a\ntitle: b'],
    ['broken syntax', 'title: [unclosed\nother: : :'],
    ['too many alias expansions', 'a: &a [x]\nb: [' + Array(30).fill('*a').join(', ') + ']'],
  ])('reports %s without losing the body', (_name, yaml) => {
    const split = splitFrontMatter(`---\n${yaml}\n---\nbody`);
    expect(split.frontMatter?.error).toBe(FRONT_MATTER_ERROR);
    expect(split.frontMatter?.source).toBe(yaml);
    expect(split.body).toBe('body');
  });

  it('cuts a long title to 160 characters', () => {
    const title = '长'.repeat(200);
    expect(splitFrontMatter(`---\ntitle: ${title}\n---\n`).frontMatter?.title).toBe('长'.repeat(160));
  });

  it('takes only a text title', () => {
    expect(splitFrontMatter('---\ntitle: 42\n---\n').frontMatter?.title).toBe('');
  });
});
