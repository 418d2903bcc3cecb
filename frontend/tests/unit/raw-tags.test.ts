import { describe, expect, it } from 'vitest';
import { guardRawHtml, prefixClasses } from '../../src/render/raw-tags';

describe('class names of raw HTML', () => {
  it.each([
    ['settings-panel', 'md-class-settings-panel'],
    ['  toast   is-visible ', 'md-class-toast md-class-is-visible'],
    ['a&#32;b&#x9;c&Tab;d&NewLine;e&#0032f', 'md-class-a md-class-b md-class-c md-class-d md-class-e md-class-f'],
    ['a&#320;b &amp;c', 'md-class-a&#320;b md-class-&amp;c'],
    ['say"hi', 'md-class-say&quot;hi'],
    ['', ''],
  ])('%j becomes %j', (value, prefixed) => {
    expect(prefixClasses(value)).toBe(prefixed);
  });

  it.each([
    ['<div class="settings-panel"></div>', '<div class="md-class-settings-panel"></div>'],
    ["<p CLASS='toast' id=x>hi</p>", '<p CLASS="md-class-toast" id=x>hi</p>'],
    ['<p class=toast>', '<p class="md-class-toast">'],
    ['<p class = "a b" class="c">', '<p class="md-class-a md-class-b" class="md-class-c">'],
    ['<p title=\'class="toast"\'>', '<p title=\'class="toast"\'>'],
    ['<p data-class="x" class>', '<p data-class="x" class>'],
    ['</p class="x">', '</p class="x">'],
    ['<!-- <p class="x"> -->', '<!-- <p class="x"> -->'],
  ])('are prefixed in start tags only: %s', (source, guarded) => {
    expect(guardRawHtml(source)).toBe(guarded);
  });
});

describe('raw HTML left open at its end', () => {
  it.each([
    ['a start tag', '<div id="foo"', '<div id="foo">'],
    ['a start tag after a slash', '<br /', '<br />'],
    ['a double-quoted value', '<div title="a', '<div title="a">'],
    ['a single-quoted value', "<div title='a", "<div title='a'>"],
    ['an unquoted value', '<div title=a', '<div title=a>'],
    ['a class value', '<div class="a b', '<div class="md-class-a md-class-b">'],
    ['an end tag', '</div', '</div>'],
    ['a lone "</"', 'a </', 'a &lt;/'],
    ['a lone "<!"', 'a <!', 'a &lt;!'],
    ['a lone "<!-"', 'a <!-', 'a &lt;!-'],
    ['a lone "<"', 'a <', 'a <'],
    ['a comment', '<!-- note', '<!-- note-->'],
    ['a comment ending in a dash', '<!-- note -', '<!-- note --->'],
    ['a declaration', '<!DOCTYPE html', '<!DOCTYPE html>'],
    ['a processing instruction', '<?php echo 1', '<?php echo 1>'],
    ['a bogus end tag', '</3 x', '</3 x>'],
    ['a textarea', '<div><textarea>\nkept', '<div><textarea>\nkept</textarea>'],
    ['a title ended only by a name prefix', '<title>a</titles>', '<title>a</titles></title>'],
    ['a style ended at the very end', '<style>a</style', '<style>a</style</style>'],
    ['a plain-text element', '<plaintext>rest', '&lt;plaintext>rest'],
    ['an svg element', '<svg><circle r="1">', '<svg><circle r="1"></svg>'],
    ['a CDATA section in svg', '<svg><![CDATA[ a > b', '<svg><![CDATA[ a > b]]></svg>'],
    ['a select element', '<select><option>a', '<select><option>a</select>'],
    ['a template inside math', '<template><math>', '<template><math></math></template>'],
  ])('is closed: %s', (_case, source, guarded) => {
    expect(guardRawHtml(source)).toBe(guarded);
  });

  it.each([
    ['closed elements', '<div class="x"><p>a</p></div>'.replace('class="x"', 'id="x"')],
    ['an element open for the following blocks', '<div align="center">'],
    ['a closed comment', '<!-- a --> <!--> <!---> <!-- b --!>'],
    ['a closed textarea with tags inside', '<textarea><div class="x"></textarea>'],
    ['a closed svg', '<svg><title><p></title></svg>'],
    ['a self-closed svg', '<svg/><p>after</p>'],
    ['text with comparisons', 'a < b and c <3 d'],
  ])('is left as written when nothing is left open: %s', (_case, source) => {
    expect(guardRawHtml(source)).toBe(source);
  });
});
