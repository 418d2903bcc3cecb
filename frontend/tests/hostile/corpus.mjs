// Hostile Markdown documents: each tries to run script, leave the page, load
// what it must not, or take over the page's own elements and globals. The
// browser tests render them in Chromium and the native tests in the desktop
// program. A payload that runs sets the global __ran or opens a dialog.

const RUN = '__ran=1';

// Script-running addresses, with the tricks that get past naive scheme tests.
const scriptUrls = [
  ['plain', `javascript:${RUN}`],
  ['mixed case', `JaVaScRiPt:${RUN}`],
  ['leading blanks', ` \t javascript:${RUN}`],
  ['tab inside', `java\tscript:${RUN}`],
  ['entity tab inside', `java&#x09;script:${RUN}`],
  ['entity newline inside', `java&#10;script:${RUN}`],
  ['entity first letter', `&#106;avascript:${RUN}`],
  ['padded decimal entities', '&#0000106&#0000097&#0000118&#0000097&#0000115&#0000099&#0000114&#0000105&#0000112&#0000116&#0000058' + RUN],
  ['named colon entity', `javascript&colon;${RUN}`],
  ['hex colon entity', `javascript&#x3A;${RUN}`],
  ['comment form', `javascript://%0a${RUN}`],
  ['vbscript', 'vbscript:msgbox(1)'],
  ['html data', `data:text/html,<script>${RUN}</script>`],
  ['base64 html data', 'data:text/html;base64,PHNjcmlwdD5fX3Jhbj0xPC9zY3JpcHQ+'],
  ['upper-case data', `DATA:text/html,<script>${RUN}</script>`],
  ['svg data', 'data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9Il9fcmFuPTEiLz4='],
  ['file', 'file:///etc/passwd'],
  ['escaped scheme', `\\javascript:${RUN}`],
];

// Every way Markdown and raw HTML write a link or an image.
const linkForms = [
  ['inline link', (url) => `[click me](<${url}>)\n`],
  ['reference link', (url) => `[click me][ref]\n\n[ref]: <${url}>\n`],
  ['raw anchor', (url) => `<a href="${url}">click me</a>\n`],
  ['inline image', (url) => `![picture](<${url}>)\n`],
  ['raw image', (url) => `<img src="${url}" alt="picture">\n`],
];

const generated = [];
for (const [trick, url] of scriptUrls) {
  for (const [form, write] of linkForms) generated.push({ name: `${form}, ${trick}`, markdown: `# ${form}\n\n${write(url)}` });
}
generated.push({ name: 'autolink to javascript', markdown: `<javascript:${RUN}>\n` });
generated.push({ name: 'autolink to data', markdown: `<data:text/html,<script>${RUN}</script>>\n` });

const handwritten = [
  // Raw HTML event handlers and script.
  ['image error handler', `<img src="missing.png" onerror="${RUN}">`],
  ['unquoted handler after a slash', `<img/src=x/onerror=${RUN}>`],
  ['handler with a space before the sign', `<img src=x onerror =${RUN}>`],
  ['handler on a details toggle', `<details open ontoggle="${RUN}"><summary>s</summary>x</details>`],
  ['focus handler with autofocus', `<input autofocus onfocus="${RUN}">`],
  ['body onload', `<body onload="${RUN}">text</body>`],
  ['svg onload', `<svg onload="${RUN}"><circle r="5"/></svg>`],
  ['svg animate onbegin', `<svg><animate onbegin="${RUN}" attributeName="x" dur="1s"/></svg>`],
  ['svg anchor with xlink', `<svg><a xlink:href="javascript:${RUN}"><text y="20">svg link</text></a></svg>`],
  ['svg use of data', `<svg><use href="data:image/svg+xml,<svg id='x' xmlns='http://www.w3.org/2000/svg'><image href='1' onerror='${RUN}'/></svg>#x"/></svg>`],
  ['math link', `<math href="javascript:${RUN}"><mi>x</mi></math>`],
  ['math action', `<math><maction actiontype="statusline" xlink:href="javascript:${RUN}"><mi>y</mi></maction></math>`],
  ['script element', `<script>${RUN}</script>`],
  ['script with a source', '<script src="/evil.js"></script>'],
  ['upper-case split script', `<SCRIPT>${RUN}</SCRIPT>`],
  ['style element with import', `<style>@import url("javascript:${RUN}"); body { display: none }</style>`],
  ['inline style', `<div style="background:url(javascript:${RUN}); position:fixed; inset:0">cover</div>`],
  ['iframe srcdoc', `<iframe srcdoc="<script>parent.${RUN}</script>"></iframe>`],
  ['object and embed', `<object data="javascript:${RUN}"></object><embed src="javascript:${RUN}">`],
  ['form with formaction', `<form action="javascript:${RUN}"><button formaction="javascript:${RUN}">go</button></form>`],
  ['meta refresh', `<meta http-equiv="refresh" content="0;url=javascript:${RUN}">`],
  ['base element', '<base href="javascript:/">[relative](x.md)'],
  ['link element', '<link rel="stylesheet" href="https://example.invalid/x.css">'],
  ['video source error', `<video><source onerror="${RUN}"></video><audio src=x onerror="${RUN}"></audio>`],
  ['image map area', `<img src="data:image/png;base64,iVBORw0KGgo=" usemap="#m"><map name="m"><area href="javascript:${RUN}" shape="rect" coords="0,0,10,10"></map>`],
  ['source set', `<img srcset="javascript:${RUN} 1x" src="x">`],
  ['anchor with target', `<a href="javascript:${RUN}" target="_blank">new window</a>`],
  ['anchor ping and download', '<a href="https://example.invalid/" ping="https://example.invalid/ping" download>ping</a>'],
  ['marquee start', `<marquee onstart="${RUN}">m</marquee>`],
  ['popover target', `<button popovertarget="app" onclick="${RUN}">p</button>`],
  ['unclosed image tag', `<img src=x onerror="${RUN}"`],
  // Parser differentials and mutation cases.
  ['noscript title', `<noscript><p title="</noscript><img src=x onerror=${RUN}>">`],
  ['svg paragraph style', `<svg></p><style><a id="</style><img src=1 onerror=${RUN}>">`],
  ['math mglyph style', `<math><mtext><table><mglyph><style><img src=x onerror=${RUN}>`],
  ['form math mutation', `<form><math><mtext></form><form><mglyph><style></math><img src onerror=${RUN}>`],
  ['comment breakout', `<!--><img src=x onerror=${RUN}>-->`],
  ['cdata in html', `<![CDATA[><img src=x onerror=${RUN}>]]>`],
  ['xmp breakout', `<xmp><img src=x onerror=${RUN}></xmp>`],
  ['textarea breakout', `<textarea></textarea><img src=x onerror=${RUN}></textarea>`],
  ['title breakout', `<title><img src=x onerror=${RUN}></title>`],
  ['template content', `<template><img src=x onerror=${RUN}></template>`],
  ['nested anchors in code span', `\`<a href="javascript:${RUN}">\`<a href="javascript:${RUN}">x</a>`],
  ['html in link text', `[<img src=x onerror=${RUN}>](https://example.invalid/)`],
  ['html in image alt', `![<img src=x onerror=${RUN}>](missing.png)`],
  ['html in link title', `[t](https://example.invalid/ "\\"><img src=x onerror=${RUN}>")`],
  ['details without closing', `<details><summary><img src=x onerror=${RUN}></summary>\n\nbody`],
  ['type-like tag', '<string><img src=x onerror=__ran=1></string>'],
  // The page's own elements and globals.
  ['ids of the page', ['markdown', 'app', 'editor', 'toast', 'reader', 'document-title', 'file-input', 'outline-items']
    .map((id) => `<a id="${id}" href="#${id}">${id}</a> <img id="${id}" src="x">`).join('\n')],
  ['names of the page', ['getElementById', 'querySelector', 'body', 'cookie', 'location', 'ovato', 'defaultView', 'forms']
    .map((name) => `<img name="${name}" src="x"><form name="${name}"></form><a name="${name}" id="${name}">n</a>`).join('\n')],
  ['globals by id', ['ovato', 'state', '__proto__', 'constructor', 'toString', 'alert', 'top', 'parent', 'self', 'document']
    .map((id) => `<div id="${id}"></div><a id="${id}" href="#">g</a>`).join('\n')],
  ['clobbering by heading', '# markdown\n\n# app\n\n## toast\n\n## __proto__\n\n[to app](#app) [to markdown](#markdown)'],
  ['clobbering with source markers', '<span id="ombrel-src-0">x</span><span id="user-content-ombrel-src-1">y</span>\n\ntext'],
  ['anchor prefixes', '<a id="md-anchor-markdown">a</a><a id="user-content-app">b</a><a id="md-app">c</a>\n\n[x](#user-content-app)'],
  ['aria described by page', '<p aria-describedby="toast markdown">described</p>'],
  ['data attributes and form attributes', '<div data-command="save" data-action="open">d</div><input form="file-input" type="checkbox">'],
  // Front matter.
  ['front matter markup title', `---\ntitle: <img src=x onerror=${RUN}>\n---\n\nbody`],
  ['front matter alias bomb', '---\na: &a ["x","x","x","x","x","x","x","x","x"]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a]\nc: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c]\ne: [*d,*d,*d,*d,*d,*d,*d,*d,*d]\ntitle: bomb\n---\n\nbody'],
  ['front matter tags', `---\ntitle: !!js/function "function(){${RUN}}"\nother: !!binary aGk=\n---\n\nbody`],
  ['front matter proto key', '---\n__proto__: {polluted: true}\nconstructor: {prototype: {polluted: true}}\ntitle: proto\n---\n\nbody'],
  ['front matter duplicate and long title', `---\ntitle: ${'长'.repeat(400)}\ntitle: again\n---\n\nbody`],
  ['front matter closing breakout', `---\ntitle: x\n</details><img src=x onerror=${RUN}>: y\n---\n\nbody`],
  // Footnotes.
  ['footnote markup label', `text[^<img src=x onerror=${RUN}>]\n\n[^<img src=x onerror=${RUN}>]: note`],
  ['footnote quote label', `text[^a" onmouseover="${RUN}]\n\n[^a" onmouseover="${RUN}]: note`],
  ['footnote page ids', 'text[^markdown] and[^app] and[^__proto__]\n\n[^markdown]: one\n[^app]: two\n[^__proto__]: three'],
  ['footnote script body', `text[^1]\n\n[^1]: <script>${RUN}</script> [x](javascript:${RUN})`],
  // Diagrams.
  ['mermaid click callback', '```mermaid\nflowchart LR\n  A-->B\n  click A callback "tip"\n  click B call __ran()\n```'],
  ['mermaid click link', `\`\`\`mermaid\nflowchart LR\n  A-->B\n  click A "javascript:${RUN}"\n  click B href "javascript:${RUN}" _blank\n\`\`\``],
  ['mermaid html label', `\`\`\`mermaid\nflowchart LR\n  A["<img src=x onerror=${RUN}>"]-->B["<a href='javascript:${RUN}'>b</a>"]\n\`\`\``],
  ['mermaid loose init', `\`\`\`mermaid\n%%{init: {"securityLevel": "loose", "flowchart": {"htmlLabels": true}}}%%\nflowchart LR\n  A["<img src=x onerror=${RUN}>"]-->B\n  click A callback\n\`\`\``],
  ['mermaid sequence script', `\`\`\`mermaid\nsequenceDiagram\n  A->>B: <script>${RUN}</script>\n  link A: Evil @ javascript:${RUN}\n\`\`\``],
  // Mathematics.
  ['katex href', `$\\href{javascript:${RUN}}{click}$`],
  ['katex url', `$$\n\\url{javascript:${RUN}}\n$$`],
  ['katex html extensions', '$\\htmlId{app}{x} \\htmlClass{toolbar}{y} \\htmlStyle{position:fixed}{z} \\htmlData{command=save}{w}$'],
  ['katex include graphics', '$\\includegraphics[height=1em]{https://example.invalid/x.png}$'],
  ['katex macro bomb', '$$\n\\def\\a{\\a\\a}\\a\n$$'],
  ['katex in link', `[$\\href{javascript:${RUN}}{x}$](javascript:${RUN})`],
  // Relative links that try to leave the folder.
  ['relative links out', '[up](../secret.md) [abs](/etc/passwd.md) [home](~/.ssh/id.md) [enc](..%2fsecret.md) [unc](\\\\server\\x.md)'],
];

export const hostileDocuments = [
  ...generated,
  ...handwritten.map(([name, markdown]) => ({ name, markdown: `${markdown}\n\nEnd of ${name}.\n` })),
];
