// @vitest-environment happy-dom
// Event handlers and base elements are renamed before the browser parses the document's
// markup, wherever the HTML tokenizer would read them as attributes, and
// nowhere in ordinary text.
import { describe, expect, it } from 'vitest';
import { DISARMED_BASE, DISARMED_HANDLER, disarmEventHandlers } from '../../src/render/sanitize';

const D = DISARMED_HANDLER;

describe('disarming event handlers before parsing', () => {
  it.each([
    ['<img src=x onerror=alert(1)>', `<img src=x ${D}onerror=alert(1)>`],
    // An unquoted value runs to the next blank: this src is "x/onerror=a".
    ['<img/src=x/onerror=a>', '<img/src=x/onerror=a>'],
    ['<img/src="x"/onerror=a>', `<img/src="x"/${D}onerror=a>`],
    ['<img src="x"onerror="a">', `<img src="x"${D}onerror="a">`],
    ['<IMG SRC=x ONERROR = "a">', `<IMG SRC=x ${D}ONERROR = "a">`],
    ['<a title="onclick=x" href=y>t</a>', '<a title="onclick=x" href=y>t</a>'],
    ["<a title='x onclick=y'>t</a>", "<a title='x onclick=y'>t</a>"],
    ['<div\nonmouseover=x>', `<div\n${D}onmouseover=x>`],
    ['<!--><img src=x onerror=a>-->', `<!--><img src=x ${D}onerror=a>-->`],
    ['<!---><img onerror=a>', `<!---><img ${D}onerror=a>`],
    ['<!-- <a title=" --> <img src onerror=a>', `<!-- <a title=" --> <img src ${D}onerror=a>`],
    ['<style><a id="</style><img src=1 onerror=a>">', `<style><a id="</style><img src=1 ${D}onerror=a>">`],
    ['<math><mtext><table><mglyph><style><img src=x onerror=a>', `<math><mtext><table><mglyph><style><img src=x ${D}onerror=a>`],
    ['<![CDATA[><img src=x onerror=a>]]>', `<![CDATA[><img src=x ${D}onerror=a>]]>`],
    ['<p>turn on = off, online one</p>', '<p>turn on = off, online one</p>'],
    ['a < b onerror=c and <3 onload=x', 'a < b onerror=c and <3 onload=x'],
    ['<p>no handlers at all</p>', '<p>no handlers at all</p>'],
    ['<BASE href="javascript:/"><p>x</p></base>', `<${DISARMED_BASE} href="javascript:/"><p>x</p></base>`],
  ])('%s', (html, expected) => {
    expect(disarmEventHandlers(html)).toBe(expected);
  });
});
