import { describe, expect, it } from 'vitest';
import { editorOffsetOf, fixture, openPage, pickFile, violations, useHarness } from './harness';
import type { Page } from 'playwright-core';

const harness = useHarness();

describe('a document opened in browser mode', () => {
  it('renders every kind of block and finishes the rich ones', async () => {
    const { page, problems, requests } = await openPage(harness());
    await pickFile(page, 'full.md', fixture('full.md'));
    await page.waitForSelector('#document-shell:not([hidden])');

    expect(await page.isHidden('#empty-state')).toBe(true);
    expect(await page.textContent('#document-title')).toBe('full.md');
    expect(await page.textContent('#status-text')).toBe('浏览器文件快照 · 保存会下载副本');
    expect(await page.title()).toBe('full.md — 澄页');

    // Headings carry the ids the outline uses.
    const headings = await page.$$eval('#markdown :is(h1, h2)', (list) => list.map((h) => [h.tagName, h.id]));
    expect(headings.slice(0, 3)).toEqual([
      ['H1', 'md-一份完整的文档'],
      ['H2', 'md-提醒'],
      ['H2', 'md-表格'],
    ]);

    // Front matter, footnotes, alert, table.
    expect(await page.textContent('#markdown > .article-box > details.front-matter > summary')).toBe('文档信息 · 完整示例');
    expect(await page.getAttribute('#markdown sup a', 'href')).toBe('#md-anchor-footnote-source');
    expect(await page.textContent('#md-anchor-footnote-source')).toContain('脚注的内容。');
    expect(await page.textContent('#markdown .footnotes .footnotes-title')).toBe('脚注');
    expect(await page.textContent('.markdown-alert.alert-note .alert-title')).toBe('说明');
    expect(await page.$eval('.table-scroll > table', (table) => table.classList.contains('wide-table'))).toBe(true);

    // Code highlighted once its grammar arrived.
    await page.waitForSelector('pre > code.hljs .hljs-keyword');
    expect(await page.textContent('pre .code-language')).toBe('js');

    // The diagram is drawn as an image and the formulas are typeset.
    await page.waitForFunction(() => {
      const image = document.querySelector<HTMLImageElement>('.mermaid-block .mermaid-image');
      return image !== null && image.complete && image.naturalWidth > 0;
    }, undefined, { timeout: 20_000 });
    expect(await page.textContent('.mermaid-block .diagram-source > summary')).toBe('Mermaid 源码');
    await page.waitForSelector('#markdown .katex-display');
    expect(await page.$$eval('#markdown .katex', (list) => list.length)).toBe(2);
    expect(await page.textContent('#markdown')).toContain('$5 与 $6 不是公式');
    expect(await page.$$eval('link[rel="stylesheet"]', (links) => links.length)).toBe(2);

    // Nothing in the document ran, and the dangerous link lost its target.
    expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
    expect(await page.$$eval('#markdown script, #markdown [onerror]', (list) => list.length)).toBe(0);
    const dangerous = page.locator('#markdown a', { hasText: '危险链接' });
    expect(await dangerous.getAttribute('href')).toBeNull();
    await dangerous.click();
    expect(page.url()).toMatch(/\/$/);
    expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();

    // The raster data image loads; the relative one has no asset base here.
    expect(await page.$eval('img[alt="小图"]', (image) => image.getAttribute('src')?.startsWith('data:image/png'))).toBe(true);
    expect(await page.textContent('.image-placeholder')).toContain('此图片路径超出文档目录或不受支持');
    expect(requests.filter((url) => url.includes('missing.png'))).toEqual([]);

    // Reading figures.
    expect(await page.textContent('#document-meta')).toMatch(/^约 \d+ 分钟阅读$/);
    expect(await page.textContent('#word-count')).toMatch(/^[\d,]+ 字$/);

    // The document's onerror attribute is disarmed before its markup is
    // parsed, so the policy refuses nothing at all.
    expect(await violations(page)).toEqual([]);
    expect(problems).toEqual([]);
  });

  it('loads no grammar, diagram or formula code for a plain document', async () => {
    const { page, requests, problems } = await openPage(harness());
    const atStart = requests.length;
    await pickFile(page, 'plain.md', fixture('plain.md'));
    await page.waitForSelector('#markdown h1');
    await page.waitForTimeout(400);
    expect(requests.slice(atStart)).toEqual([]);
    expect(requests.filter((url) => url.endsWith('.js'))).toHaveLength(1);
    expect(await violations(page)).toEqual([]);
    expect(problems).toEqual([]);
  });

  it('shows what went wrong and renders the rest', async () => {
    const { page, problems } = await openPage(harness());
    await pickFile(page, 'broken.md', fixture('broken.md'));
    await page.waitForSelector('#markdown h2');

    expect(await page.textContent('.metadata-error')).toBe('元信息格式有误，已保留原文；正文仍可正常阅读。');
    expect(await page.textContent('#document-notice')).toBe('文档中有 1 处未闭合的折叠区域，已展开显示。原文件未改动。');
    expect(await page.isVisible('#document-notice')).toBe(true);
    expect(await page.textContent('#markdown')).toContain('这一段仍然可见。');
    expect(await page.getAttribute('#markdown h2', 'id')).toBe('md-最后一节');

    await page.waitForSelector('.diagram-view.diagram-error', { timeout: 20_000 });
    expect(await page.textContent('.diagram-view')).toBe('Mermaid 语法无法解析，请检查下方源码。');
    expect(await page.$eval('.diagram-source', (details) => (details as HTMLDetailsElement).open)).toBe(true);
    expect(await page.evaluate(() => Array.from(document.body.children, (child) => child.tagName))).toEqual(['DIV', 'DIALOG']);

    await page.waitForFunction(() => document.querySelectorAll('#markdown .math-error').length === 2);
    const titles = await page.$$eval('#markdown .math-error', (list) => list.map((element) => element.getAttribute('title')));
    expect(titles).toEqual(['公式无法解析，已保留源码', '公式无法解析，已保留源码']);
    expect(await page.textContent('#markdown .math-error')).toBe('\\frac{1}{');

    await page.evaluate(() => document.getElementById('reader')!.scrollTo(0, 1e6));
    await page.waitForFunction(() => document.querySelectorAll('#markdown .image-placeholder').length === 2);
    const messages = await page.$$eval('#markdown .image-placeholder', (list) => list.map((p) => p.textContent));
    expect(messages).toContain('丢失的图图片无法加载：https://127.0.0.1:9/nothing.png。请检查文件是否存在或网络是否可用。');
    expect(messages).toContain('越界的图此图片路径超出文档目录或不受支持；可在文件菜单中选择文档根目录后重试。');
    expect(problems).toEqual([]);
  });
});

describe('diagrams and the colour scheme', () => {
  it('draws diagrams again when the system switches to dark while the theme follows it', async () => {
    const { page } = await openPage(harness(), `localStorage.setItem('ombrel-theme', 'system');`);
    await page.emulateMedia({ colorScheme: 'light' });
    await pickFile(page, 'diagram.md', '# 图\n\n```mermaid\ngraph LR\n  A --> B\n```\n');
    const drawn = () =>
      page.waitForFunction(() => document.querySelector<HTMLImageElement>('.mermaid-image')?.complete === true, undefined, { timeout: 20_000 });
    await drawn();
    const light = await page.getAttribute('.mermaid-image', 'src');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction((previous) => document.querySelector('.mermaid-image')?.getAttribute('src') !== previous, light);
    await drawn();
    const dark = await page.getAttribute('.mermaid-image', 'src');
    expect(dark).not.toBe(light);
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction((previous) => document.querySelector('.mermaid-image')?.getAttribute('src') !== previous, dark);
    expect(await page.getAttribute('.mermaid-image', 'src')).toBe(light);
  });
});

describe('controls of rendered blocks', () => {
  it('wraps and copies code, and shows images in the viewer', async () => {
    const { page } = await openPage(harness());
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness().server.url });
    await pickFile(page, 'blocks.md', '```python\nprint("你好")\n```\n\n![点](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==)\n');
    await page.waitForSelector('pre .wrap-code');

    await page.click('pre .wrap-code');
    expect(await page.getAttribute('pre .wrap-code', 'aria-pressed')).toBe('true');
    expect(await page.$eval('pre', (pre) => pre.classList.contains('code-wrapped'))).toBe(true);

    await page.hover('pre');
    await page.click('pre .copy-code');
    await page.waitForFunction(() => document.querySelector('pre .copy-code')?.getAttribute('aria-label') === '已复制');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('print("你好")\n');
    await page.waitForFunction(() => document.querySelector('pre .copy-code')?.getAttribute('aria-label') === '复制代码', undefined, { timeout: 4000 });

    await page.waitForFunction(() => document.querySelector<HTMLImageElement>('img[alt="点"]')?.complete === true);
    await page.focus('img[alt="点"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('dialog.image-viewer[open]');
    expect(await page.getAttribute('dialog.image-viewer img', 'src')).toMatch(/^data:image\/png/);
    expect(await page.textContent('.image-viewer-zoom')).toBe('原始尺寸');
    await page.click('.image-viewer-zoom');
    expect(await page.textContent('.image-viewer-zoom')).toBe('适应窗口');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('dialog.image-viewer')!.hasAttribute('open') && !document.querySelector('dialog.image-viewer img')!.hasAttribute('src'));
    expect(await page.evaluate(() => document.activeElement?.getAttribute('alt'))).toBe('点');
  });
});

describe('a long document', () => {
  it('lays out near the view only and still lands on a linked heading', async () => {
    const { page } = await openPage(harness());
    const paragraph = '这是一段用来撑开篇幅的文字，它会在页面上占据好几行的位置，以便让文档足够长。'.repeat(6);
    const blocks = [
      '[去结尾](#end)',
      ...Array.from({ length: 2500 }, (_, i) => (i % 10 === 0 ? `## 小节 ${i}` : paragraph)),
      '## End',
      ...Array.from({ length: 10 }, () => paragraph),
    ];
    // Clicked as soon as the link is in place, while the heading it leads
    // to is not yet: the jump lands once it is.
    const clicked = page.evaluate(
      () =>
        new Promise<boolean>((resolve) => {
          const article = document.getElementById('markdown')!;
          const watcher = new MutationObserver(() => {
            const link = article.querySelector<HTMLAnchorElement>('a[href="#end"]');
            if (!link) return;
            watcher.disconnect();
            const early = document.getElementById('md-end') === null;
            link.click();
            resolve(early);
          });
          watcher.observe(article, { childList: true, subtree: true });
        }),
    );
    await pickFile(page, 'long.md', blocks.join('\n\n'));
    expect(await clicked).toBe(true);
    const offset = () =>
      page.evaluate(() => {
        const end = document.getElementById('md-end');
        return end ? end.getBoundingClientRect().top - document.getElementById('reader')!.getBoundingClientRect().top : Infinity;
      });
    await expect.poll(async () => Math.abs(await offset()), { timeout: 15_000 }).toBeLessThan(40);
    expect(await page.textContent('#reading-progress')).toMatch(/^(9\d|100)%$/);
  });
});

describe('source markers', () => {
  const sections = Array.from({ length: 80 }, (_, i) => `## Section ${i}\n\n${'word '.repeat(40 + (i % 7) * 30)}\n`).join('\n');

  /** For every h2: whether the element just before it is a source marker, and whether that marker sits directly in the article. */
  function headingMarkers(page: Page): Promise<{ marked: boolean; topLevel: boolean }[]> {
    return page.$$eval('#markdown h2', (headings) =>
      headings.map((heading) => {
        const before = heading.previousElementSibling;
        return {
          marked: before?.matches('span.source-position[aria-hidden="true"]:empty') ?? false,
          topLevel: before?.parentElement?.classList.contains('article-box') === true,
        };
      }),
    );
  }

  it('stand before every block of a document without raw HTML', async () => {
    const { page } = await openPage(harness());
    await pickFile(page, 'plain.md', `# Start\n\n- a\n- b\n\n| x |\n| - |\n| 1 |\n\n${sections}`);
    await page.waitForSelector('#markdown h2');
    expect(await headingMarkers(page)).toEqual(Array.from({ length: 80 }, () => ({ marked: true, topLevel: true })));
    // Every block has its marker, and no marker stands anywhere else.
    const blocks = await page.$$eval('#markdown > .article-box > :not(.source-position)', (list) =>
      list.map((block) => `${block.localName} ${block.previousElementSibling?.className ?? ''}`),
    );
    expect(blocks).toHaveLength(3 + 160);
    expect(new Set(blocks.map((block) => block.split(' ')[1]))).toEqual(new Set(['source-position']));
    expect(await page.$$eval('#markdown > .article-box * span.source-position', (list) => list.length)).toBe(0);
  });

  it('follow raw HTML into its elements, are never taken from it, and lead linked scrolling there', async () => {
    const { page } = await openPage(harness());
    await pickFile(page, 'raw.md', `# Start\n\n<span></span>\n\n<div class="wrap">\n\n${sections}`);
    await page.waitForSelector('#markdown .md-class-wrap h2');
    expect(await headingMarkers(page)).toEqual(Array.from({ length: 80 }, () => ({ marked: true, topLevel: false })));
    // The document's own empty span stays as it was written.
    expect(await page.$$eval('#markdown span:not(.source-position)', (list) => list.map((span) => span.outerHTML))).toEqual(['<span></span>']);

    await page.click('#edit-toggle');
    await page.waitForTimeout(100);
    const offset = await editorOffsetOf(page, '## Section 60');
    const headingFromTop = await page.evaluate(async (offset) => {
      const editor = document.getElementById('editor') as HTMLTextAreaElement;
      const reader = document.getElementById('reader')!;
      editor.scrollTop = offset;
      const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      for (let i = 0; i < 4; i++) await frames();
      const heading = [...document.querySelectorAll('#markdown h2')].find((h) => h.textContent === 'Section 60')!;
      return heading.getBoundingClientRect().top - reader.getBoundingClientRect().top;
    }, offset);
    expect(Math.abs(headingFromTop)).toBeLessThan(60);
  });
});
