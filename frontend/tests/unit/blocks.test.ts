import { describe, expect, it } from 'vitest';
import { CACHE_CHARACTERS, DiagramCache } from '../../src/blocks/diagram-cache';
import { isUnsafeDiagram, withNaturalSize } from '../../src/blocks/mermaid';
import { grammarLoaders, grammarName, hasGrammar, languageAliases } from '../../src/blocks/languages';

describe('diagram cache', () => {
  it('keeps at most 30 entries and evicts the oldest first', () => {
    const cache = new DiagramCache();
    for (let i = 0; i < 31; i++) cache.set(`k${i}`, 'svg');
    expect(cache.size).toBe(30);
    expect(cache.get('k0')).toBeUndefined();
    expect(cache.get('k1')).toBe('svg');
    expect(cache.get('k30')).toBe('svg');
  });

  it('does not refresh an entry when it is read', () => {
    const cache = new DiagramCache();
    for (let i = 0; i < 30; i++) cache.set(`k${i}`, 'svg');
    cache.get('k0');
    cache.set('new', 'svg');
    expect(cache.get('k0')).toBeUndefined();
  });

  it('evicts until the new entry fits in three million characters', () => {
    const cache = new DiagramCache();
    cache.set('a', 'x'.repeat(1_000_000));
    cache.set('b', 'x'.repeat(1_000_000));
    cache.set('c', 'x'.repeat(900_000));
    cache.set('d', 'x'.repeat(200_000));
    expect(cache.get('a')).toBeUndefined();
    expect(cache.get('b')).toBeDefined();
    expect(cache.totalCharacters).toBeLessThanOrEqual(CACHE_CHARACTERS);
    expect(cache.totalCharacters).toBe(2_100_000);
  });

  it('draws but does not keep a diagram over one million characters', () => {
    const cache = new DiagramCache();
    cache.set('small', 'svg');
    cache.set('huge', 'x'.repeat(1_000_001));
    expect(cache.get('huge')).toBeUndefined();
    expect(cache.get('small')).toBe('svg');
  });

  it('keys entries by theme and source', () => {
    expect(DiagramCache.key('dark', 'graph TD')).toBe('dark\ngraph TD');
  });
});

describe('diagram refusals', () => {
  it.each([
    ['an init directive', '%%{init: {"theme": "forest"}}%%\ngraph TD'],
    ['an init directive with blanks', '%%  {init: {}}%%\ngraph TD'],
    ['a configuration block', '---\nconfig:\n  theme: dark\n---\ngraph TD'],
    ['an indented configuration line', 'graph TD\n   ---'],
    ['an image shape', 'flowchart TD\n  A@{ img: "https://x/y.png", label: "x" }'],
    ['an icon shape', 'flowchart TD\n  A@{ icon: "fa:user" }'],
    ['an href attribute in a label', 'graph TD\n  A["<a href=\'https://example.com\'>x</a>"]'],
    ['a src attribute', '<img SRC = "x">'],
    ['an actor link', 'sequenceDiagram\n  A->>B: hi\n  link A: Site @ https://example.com'],
    ['actor links', 'sequenceDiagram\n  A->>B: hi\n  links A: {"Site": "https://example.com"}'],
  ])('refuses %s', (_name, source) => {
    expect(isUnsafeDiagram(source)).toBe(true);
  });

  it.each([
    ['a plain flowchart', 'graph TD\n  A[开始] --> B{判断}\n  B -->|是| C[结束]'],
    ['a comment', '%% just a note\ngraph TD'],
    ['an ordinary shape', 'flowchart TD\n  A@{ shape: rect, label: "x" }'],
    ['an arrow with dashes', 'graph LR\n  A --- B'],
    ['a message that mentions links', 'sequenceDiagram\n  A->>B: links: see the list'],
  ])('draws %s', (_name, source) => {
    expect(isUnsafeDiagram(source)).toBe(false);
  });

  it('gives responsive diagram SVG its natural size', () => {
    const svg = '<svg id="d" width="100%" xmlns="http://www.w3.org/2000/svg" style="max-width: 120px;" viewBox="-8 -8 120.5 80"><g/></svg>';
    expect(withNaturalSize(svg)).toBe(
      '<svg width="120.5" height="80" id="d" xmlns="http://www.w3.org/2000/svg" style="max-width: 120px;" viewBox="-8 -8 120.5 80"><g/></svg>',
    );
    expect(withNaturalSize('<svg><g/></svg>')).toBe('<svg><g/></svg>');
  });
});

describe('code languages', () => {
  it('has 26 grammar loaders and 24 aliases that all lead to a loader', () => {
    expect(Object.keys(grammarLoaders)).toHaveLength(26);
    expect(Object.keys(languageAliases)).toHaveLength(24);
    for (const grammar of Object.values(languageAliases)) expect(hasGrammar(grammar)).toBe(true);
  });

  it.each([
    ['ts', 'typescript'],
    ['c#', 'csharp'],
    ['ini', 'toml'],
    ['svg', 'xml'],
    ['python', 'python'],
    ['mermaid', 'mermaid'],
    ['toString', 'toString'],
  ])('%s is highlighted with %s', (language, grammar) => {
    expect(grammarName(language)).toBe(grammar);
  });

  it('has no grammar for diagrams or unknown languages', () => {
    expect(hasGrammar('mermaid')).toBe(false);
    expect(hasGrammar('constructor')).toBe(false);
  });

  it('loads the grammars it names', async () => {
    const [toml, request] = await Promise.all([grammarLoaders.toml(), grammarLoaders.httprequest()]);
    expect(typeof toml.default).toBe('function');
    expect(typeof request.default).toBe('function');
  });
});
