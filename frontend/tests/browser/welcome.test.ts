import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { DIST, openPage, toastText, violations, useHarness } from './harness';

const harness = useHarness();

describe('the page in browser mode', () => {
  it('is the page document as shipped', () => {
    const html = readFileSync(resolve(DIST, 'index.html'), 'utf8');
    expect(html).toContain('<html lang="zh-CN">');
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />');
    expect(html).toContain('<meta name="color-scheme" content="light dark" />');
    expect(html).toContain('<meta name="description" content="澄页 Ombrel — 一个安静、轻巧的本地 Markdown 阅读器。" />');
    expect(html).toContain(
      `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' localasset: http: https: data: blob:; font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'" />`,
    );
    expect(html).toContain('<title>澄页 · Ombrel</title>');
    expect(html.match(/<script\b[^>]*>/g)).toEqual([expect.stringMatching(/^<script type="module" crossorigin src="\.\/assets\/[^"]+\.js">$/)]);
    expect(html.match(/<link\b[^>]*>/g)).toEqual([expect.stringMatching(/^<link rel="stylesheet" crossorigin href="\.\/assets\/[^"]+\.css">$/)]);
    expect(html).toMatch(/<body>\s*<div id="app"><\/div>\s*<\/body>/);
  });

  it('opens on the welcome screen with the back-end features switched off', async () => {
    const { page, problems } = await openPage(harness());
    expect(await page.title()).toBe('澄页 · Ombrel');
    expect(await page.evaluate(() => [...document.body.classList])).toEqual([]);
    expect(await page.textContent('#empty-state h1')).toBe('打开文档，开始阅读。');
    expect(await page.textContent('#empty-state .eyebrow')).toBe('OMBREL · 本地 Markdown 阅读器');
    expect(await page.textContent('#status-text')).toBe('浏览器预览 · 文件不会上传');
    expect(await page.textContent('#empty-open kbd')).toBe('Ctrl + O');
    for (const id of ['outline-toggle', 'find-toggle', 'edit-toggle', 'reload', 'export-pdf', 'print-document', 'recovery-toggle', 'resource-root', 'reset-resource-root', 'reveal-file', 'check-updates', 'settings-clear-history', 'settings-recovery']) {
      expect(await page.isDisabled(`#${id}`), id).toBe(true);
    }
    expect(await page.isVisible('#document-shell')).toBe(false);
    expect(await page.getAttribute('html', 'data-theme')).toBe('warm');
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(250, 249, 245)');
    expect(await page.evaluate(() => localStorage.getItem('ombrel-font-size'))).toBe('17');
    expect(await violations(page)).toEqual([]);
    expect(problems).toEqual([]);
  });

  it('reads the stored appearance before it builds the page', async () => {
    const { page } = await openPage(harness(), `localStorage.setItem('ombrel-theme', 'dark'); localStorage.setItem('ombrel-font-size', '30'); localStorage.setItem('ombrel-wide', 'true');`);
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(32, 36, 33)');
    expect(await page.evaluate(() => document.documentElement.style.getPropertyValue('--reading-size'))).toBe('24px');
    expect(await page.evaluate(() => document.documentElement.classList.contains('wide-reading'))).toBe(true);
    expect(await page.isDisabled('#font-up')).toBe(true);
  });

  it('opens the sample and shows it highlighted', async () => {
    const { page, problems } = await openPage(harness());
    await page.click('#sample');
    await page.waitForSelector('#markdown h1');
    expect(await page.textContent('#markdown h1')).toBe('给文字一点留白');
    expect(await page.textContent('#document-title')).toBe('给文字一点留白.md');
    expect(await page.textContent('#document-subtitle')).toBe('内置示例');
    expect(await page.textContent('#status-text')).toBe('内置示例');
    expect(await page.isHidden('#empty-state')).toBe(true);
    expect(await page.isEnabled('#edit-toggle')).toBe(true);
    expect(await page.isEnabled('#find-toggle')).toBe(true);
    expect(await page.isEnabled('#print-document')).toBe(true);
    expect(await page.isDisabled('#reload')).toBe(true);
    expect(await page.getAttribute('#reload', 'title')).toBe('内置示例无需刷新');
    expect(await page.$$eval('#markdown li.task-item input:checked', (boxes) => boxes.length)).toBe(2);
    expect(await page.$$eval('#markdown .table-scroll table', (tables) => tables.length)).toBe(1);
    await page.waitForFunction(() => document.querySelectorAll('#markdown code.hljs').length === 2);
    expect(await page.textContent('#markdown')).toContain('按 Ctrl O 打开本机文档');
    expect(await page.getAttribute('#markdown a[href^="https"]', 'rel')).toBe('noopener noreferrer');
    expect(problems).toEqual([]);
  });

  it('opens a new, empty document', async () => {
    const { page } = await openPage(harness());
    await page.click('#empty-new');
    await page.waitForSelector('#document-shell:not([hidden])');
    expect(await page.textContent('#document-title')).toBe('未命名.md');
    expect(await page.textContent('#document-subtitle')).toBe('尚未保存到本机');
    expect(await page.textContent('#status-text')).toBe('新文档 · 尚未保存');
    expect(await page.textContent('#word-count')).toBe('0 字');
    expect(await page.textContent('#document-meta')).toBe('约 1 分钟阅读');
  });

  it('follows links of the document without leaving the page', async () => {
    const { page } = await openPage(harness());
    await page.click('#sample');
    await page.waitForSelector('#markdown h1');
    await page.context().route('https://www.markdownguide.org/**', (route) => route.fulfill({ body: 'guide', contentType: 'text/plain' }));
    const popup = page.context().waitForEvent('page');
    await page.click('#markdown a[href^="https"]');
    const opened = await popup;
    await opened.waitForLoadState();
    expect(opened.url()).toBe('https://www.markdownguide.org/basic-syntax/');
    expect(await opened.evaluate(() => window.opener)).toBeNull();
    await opened.close();
    expect(page.url()).toBe(harness().server.url);
    await page.evaluate(() => {
      const link = document.createElement('a');
      link.href = 'other.md';
      link.textContent = 'relative';
      document.getElementById('markdown')!.append(link);
    });
    await page.click('#markdown a[href="other.md"]');
    expect(await toastText(page)).toBe('相对文档链接请在桌面版打开；浏览器中可手动选择目标文件。');
  });
});
