import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, pickFile, readerDocument, toastText, TOKEN, useHarness, fakeRuntime } from './harness';

const runtime = fakeRuntime;

const harness = useHarness();

const paragraph = '这一段只是为了让文档足够长，好让阅读区域可以滚动。'.repeat(6);

/** Sections of several paragraphs each, ending in a short one right at the bottom. */
function longDocument(sections: string[]): string {
  const body = sections.map((title) => `## ${title}\n\n${`${paragraph}\n\n`.repeat(6)}`).join('');
  return `# 长文\n\n${paragraph}\n\n${body}## 尾声\n\n完。\n`;
}

async function openBrowserDocument(page: Page, markdown: string): Promise<void> {
  await pickFile(page, 'long.md', markdown);
  await page.waitForSelector('#outline-items a');
}

function nativeDocument(path: string, markdown: string, revision: number) {
  return readerDocument({
    name: path.split('/').pop(),
    path,
    markdown,
    revision,
    assetBase: `http://localasset.localhost/${TOKEN}/`,
    replaceDraft: true,
  });
}

async function emit(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(
    ([name, value]) => (window as unknown as { __fake: { emit(e: unknown, p: unknown): void } }).__fake.emit(name, value),
    [event, payload] as const,
  );
}

const focusedId = (page: Page) => page.evaluate(() => document.activeElement?.id ?? '');

describe('the settings page', () => {
  it('closes on Escape without reaching the rest of the page, and gives the focus back to its button', async () => {
    const { page } = await openPage(harness());
    await page.click('#sample');
    await page.focus('#settings-toggle');
    await page.keyboard.press('Enter');
    expect(await page.isVisible('#settings-panel')).toBe(true);
    expect(await focusedId(page)).toBe('settings-tab-appearance');
    expect(await page.getAttribute('#settings-toggle', 'aria-expanded')).toBe('true');
    expect(await page.evaluate(() => [...document.getElementById('app')!.children].filter((child) => !(child as HTMLElement).inert).map((child) => child.id))).toEqual([
      'settings-panel',
      'toast',
    ]);

    // The reset leaves a toast, which the page's own Escape handling would hide.
    await page.click('#reset-appearance');
    expect(await toastText(page)).toBe('已恢复暖纸、17 px 与舒适行距。');
    await page.keyboard.press('Escape');
    expect(await page.isHidden('#settings-panel')).toBe(true);
    expect(await page.isVisible('#toast')).toBe(true);
    expect(await focusedId(page)).toBe('settings-toggle');
    expect(await page.getAttribute('#settings-toggle', 'aria-expanded')).toBe('false');
    expect(await page.evaluate(() => [...document.getElementById('app')!.children].some((child) => (child as HTMLElement).inert))).toBe(false);

    // Now Escape reaches the page and hides the toast.
    await page.keyboard.press('Escape');
    expect(await page.isHidden('#toast')).toBe(true);
  });

  it('moves between tabs with the arrow keys, Home and End, and keeps Tab inside', async () => {
    const { page } = await openPage(harness());
    await page.click('#settings-toggle');
    const selected = () => page.$$eval('[data-settings-tab][aria-selected="true"]', (tabs) => tabs.map((tab) => (tab as HTMLElement).dataset.settingsTab));
    const shown = () => page.$$eval('.settings-section:not([hidden])', (sections) => sections.map((section) => section.id));
    await page.keyboard.press('ArrowDown');
    expect(await selected()).toEqual(['reading']);
    expect(await shown()).toEqual(['settings-reading']);
    expect(await focusedId(page)).toBe('settings-tab-reading');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    expect(await selected()).toEqual(['about']);
    await page.keyboard.press('Home');
    expect(await selected()).toEqual(['appearance']);
    await page.keyboard.press('End');
    expect(await selected()).toEqual(['about']);
    expect(await page.$$eval('[data-settings-tab]', (tabs) => tabs.map((tab) => tab.getAttribute('tabindex')))).toEqual(['-1', '-1', '-1', '-1', '0']);

    // From the selected tab, Shift+Tab goes round to the last control and Tab back to the first.
    await page.keyboard.press('Home');
    await page.focus('#settings-close');
    await page.keyboard.press('Shift+Tab');
    const last = await focusedId(page);
    expect(last).toBe('reset-appearance');
    await page.keyboard.press('Tab');
    expect(await focusedId(page)).toBe('settings-close');
  });

  it('opens on the shortcut tab for the command, which lists every command with its keys', async () => {
    const { page } = await openPage(harness(), runtime);
    await emit(page, 'menu-command', 'shortcuts');
    expect(await page.isVisible('#settings-shortcuts')).toBe(true);
    expect(await page.$$eval('#shortcut-list h4', (headings) => headings.map((heading) => heading.textContent))).toEqual(['文件', '阅读与编辑', '应用']);
    expect(await page.textContent('.shortcut-row[data-command="outline"]')).toBe('显示或隐藏目录Ctrl + Shift + O');
    // While the page is open, other menu commands do nothing.
    await emit(page, 'menu-command', 'open');
    expect(await page.evaluate(() => (window as unknown as { __fake: { calls: unknown[][] } }).__fake.calls.some((call) => call[0] === 'Open'))).toBe(false);
  });
});

describe('themes and type', () => {
  it('switches the palette of the whole page', async () => {
    const { page } = await openPage(harness());
    await page.click('#settings-toggle');
    const palette = () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        return {
          background: style.getPropertyValue('--background').trim(),
          accent: style.getPropertyValue('--accent').trim(),
          body: getComputedStyle(document.body).backgroundColor,
          scheme: style.colorScheme,
        };
      });
    const expected: Record<string, { background: string; accent: string; body: string; scheme: string }> = {
      light: { background: '#fff', accent: '#3e6c54', body: 'rgb(255, 255, 255)', scheme: 'light' },
      sage: { background: '#f3f7f2', accent: '#3b694b', body: 'rgb(243, 247, 242)', scheme: 'light' },
      dark: { background: '#202421', accent: '#a5c79b', body: 'rgb(32, 36, 33)', scheme: 'dark' },
      warm: { background: '#faf9f5', accent: '#506b48', body: 'rgb(250, 249, 245)', scheme: 'light' },
    };
    for (const [theme, colours] of Object.entries(expected)) {
      await page.click(`[data-theme-choice="${theme}"]`);
      expect(await palette(), theme).toEqual(colours);
      expect(await page.getAttribute('html', 'data-theme')).toBe(theme);
      expect(await page.$$eval('[data-theme-choice][aria-pressed="true"]', (buttons) => buttons.map((b) => (b as HTMLElement).dataset.themeChoice))).toEqual([theme]);
      expect(await page.evaluate(() => localStorage.getItem('ombrel-theme'))).toBe(theme);
    }

    // "system" follows the operating system's preference.
    await page.click('[data-theme-choice="system"]');
    expect((await palette()).background).toBe('#fff');
    await page.emulateMedia({ colorScheme: 'dark' });
    expect(await palette()).toEqual(expected.dark);
  });

  it('steps the font size within its limits and resets the appearance', async () => {
    const { page } = await openPage(harness(), `localStorage.setItem('ombrel-font-size', '23'); localStorage.setItem('ombrel-line-height', '2.2');`);
    await page.click('#settings-toggle');
    expect(await page.inputValue('#line-height')).toBe('2.2');
    await page.click('#font-up');
    expect(await page.textContent('#font-value')).toBe('24 px');
    expect(await page.isDisabled('#font-up')).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('ombrel-font-size'))).toBe('24');
    await page.selectOption('#line-height', '1.65');
    expect(await page.evaluate(() => document.documentElement.style.getPropertyValue('--reading-line-height'))).toBe('1.65');
    await page.click('#wide-toggle');
    expect(await page.getAttribute('#wide-toggle', 'aria-pressed')).toBe('true');

    await page.click('#reset-appearance');
    expect(
      await page.evaluate(() => ({
        theme: localStorage.getItem('ombrel-theme'),
        size: localStorage.getItem('ombrel-font-size'),
        line: localStorage.getItem('ombrel-line-height'),
        wide: localStorage.getItem('ombrel-wide'),
        sizeVariable: document.documentElement.style.getPropertyValue('--reading-size'),
        wideClass: document.documentElement.classList.contains('wide-reading'),
      })),
    ).toEqual({ theme: 'warm', size: '17', line: '1.95', wide: 'false', sizeVariable: '17px', wideClass: false });
    expect(await page.inputValue('#line-height')).toBe('1.95');
    expect(await page.isEnabled('#font-up')).toBe(true);
  });

  it('keeps working for the running page when storage refuses writes', async () => {
    const { page, problems } = await openPage(harness(), `Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };`);
    await page.click('#settings-toggle');
    expect(await page.textContent('#settings-save-state')).toBe('本机存储不可用，偏好仅在本次运行中生效');
    await page.click('[data-theme-choice="dark"]');
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    // A switch read back later still has the value of this run.
    await page.click('#settings-tab-reading');
    await page.click('label[for="code-wrap"]');
    await page.keyboard.press('Escape');
    await page.click('#sample');
    await page.waitForSelector('#markdown pre');
    expect(await page.$$eval('#markdown pre', (blocks) => blocks.every((pre) => pre.classList.contains('code-wrapped')))).toBe(true);
    expect(problems).toEqual([]);
  });
});

describe('the outline', () => {
  it('marks the last heading active at the very end of the document', async () => {
    const { page } = await openPage(harness());
    await openBrowserDocument(page, longDocument(['一', '二', '三']));
    const active = () => page.$$eval('#outline-items a.active', (links) => links.map((link) => [link.textContent, link.getAttribute('aria-current')]));
    expect(await active()).toEqual([['长文', 'location']]);
    await page.evaluate(() => {
      const reader = document.getElementById('reader')!;
      reader.scrollTop = reader.scrollHeight;
    });
    await page.waitForFunction(() => document.querySelector('#outline-items a.active')?.textContent === '尾声');
    expect(await active()).toEqual([['尾声', 'location']]);
    expect(await page.textContent('#reading-progress')).toBe('100%');
    expect(await page.isVisible('#back-top')).toBe(true);

    // The back-to-top button returns to the first section.
    await page.click('#back-top');
    await page.waitForFunction(() => document.querySelector('#outline-items a.active')?.textContent === '长文');
    expect(await page.isHidden('#back-top')).toBe(true);
  });

  it('filters its entries and reports when nothing matches', async () => {
    const { page } = await openPage(harness());
    await openBrowserDocument(page, longDocument(['Alpha', 'Beta']));
    expect(await page.textContent('#outline-count')).toBe('4');
    await page.fill('#outline-filter', '  ALPHA ');
    expect(await page.$$eval('#outline-items a:not([hidden])', (links) => links.map((link) => link.textContent))).toEqual(['Alpha']);
    expect(await page.isHidden('#outline-no-results')).toBe(true);
    await page.fill('#outline-filter', 'gamma');
    expect(await page.textContent('#outline-no-results:not([hidden])')).toBe('没有匹配的章节');
  });

  it('follows its toggle, the command and focus mode, and remembers the wish', async () => {
    const { page } = await openPage(harness());
    expect(await page.isDisabled('#outline-toggle')).toBe(true);
    await openBrowserDocument(page, longDocument(['一']));
    expect(await page.isVisible('#outline')).toBe(true);
    expect(await page.evaluate(() => document.documentElement.classList.contains('with-outline'))).toBe(true);
    expect(await page.getAttribute('#outline-toggle', 'aria-label')).toBe('收起目录');
    expect(await page.getAttribute('#outline-toggle', 'title')).toBe('显示或隐藏目录（Ctrl + Shift + O）');

    await page.keyboard.press('Control+Shift+O');
    expect(await page.isHidden('#outline')).toBe(true);
    expect(await page.getAttribute('#outline-toggle', 'aria-expanded')).toBe('false');
    expect(await page.evaluate(() => localStorage.getItem('ombrel-outline'))).toBe('false');
    await page.click('#outline-toggle');
    expect(await page.isVisible('#outline')).toBe(true);

    await page.keyboard.press('Control+Shift+F');
    expect(await page.isHidden('#outline')).toBe(true);
    expect(await page.isHidden('.statusbar')).toBe(true);
    expect(await page.isVisible('#focus-exit')).toBe(true);
    // Still wanted: leaving focus mode shows it again.
    expect(await page.evaluate(() => localStorage.getItem('ombrel-outline'))).toBe('true');
    await page.keyboard.press('Escape');
    expect(await page.isVisible('#outline')).toBe(true);
    expect(await page.isHidden('#focus-exit')).toBe(true);

    // Edit mode hides it and turns its toggle and command off until it ends.
    await page.keyboard.press('Control+E');
    expect(await page.isHidden('#outline')).toBe(true);
    expect(await page.isDisabled('#outline-toggle')).toBe(true);
    await page.keyboard.press('Control+Shift+O');
    expect(await page.evaluate(() => localStorage.getItem('ombrel-outline'))).toBe('true');
    await page.keyboard.press('Control+E');
    expect(await page.isVisible('#outline')).toBe(true);
    expect(await page.isEnabled('#outline-toggle')).toBe(true);
  });

  it('hides itself after a choice in the narrow layout', async () => {
    const { page } = await openPage(harness());
    await page.setViewportSize({ width: 700, height: 800 });
    await openBrowserDocument(page, longDocument(['一', '二']));
    await page.click('#outline-items a:text("二")');
    expect(await page.isHidden('#outline')).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('ombrel-outline'))).toBe('false');
    await page.waitForFunction(() => document.querySelector('#outline-items a.active')?.textContent === '二');
  });
});

describe('panels', () => {
  it('opens the file menu under its button, closes it on a second click or a press outside', async () => {
    const { page } = await openPage(harness());
    await page.click('#file-menu-toggle');
    expect(await page.isVisible('#file-menu')).toBe(true);
    expect(await page.getAttribute('#file-menu-toggle', 'aria-expanded')).toBe('true');
    expect(await focusedId(page)).toBe('new-file');
    const edges = await page.evaluate(() => ({
      menu: document.getElementById('file-menu')!.getBoundingClientRect().right,
      button: document.getElementById('file-menu-toggle')!.getBoundingClientRect().right,
    }));
    expect(Math.round(edges.menu)).toBe(Math.round(edges.button));
    await page.click('#file-menu-toggle');
    expect(await page.isHidden('#file-menu')).toBe(true);

    await page.click('#file-menu-toggle');
    await page.mouse.click(600, 500);
    expect(await page.isHidden('#file-menu')).toBe(true);
    expect(await page.getAttribute('#file-menu-toggle', 'aria-expanded')).toBe('false');

    // Escape closes it and gives the focus back to its button.
    await page.click('#file-menu-toggle');
    await page.keyboard.press('Escape');
    expect(await page.isHidden('#file-menu')).toBe(true);
    expect(await focusedId(page)).toBe('file-menu-toggle');
  });
});

describe('remembered reading positions', () => {
  const first = '/home/reader/first.md';
  const second = '/home/reader/second.md';

  it('returns to the remembered heading, or to the same share of the document when the heading is gone', async () => {
    const { page } = await openPage(harness(), runtime);
    const text = longDocument(['一', '二', '三', '四']);
    await emit(page, 'document-changed', nativeDocument(first, text, 1));
    await page.waitForSelector('#markdown h2');
    // Scroll so that the third section's heading sits 30 px below the top.
    await page.evaluate(() => {
      const reader = document.getElementById('reader')!;
      const heading = document.getElementById('md-三')!;
      reader.scrollTop += heading.getBoundingClientRect().top - reader.getBoundingClientRect().top - 30;
    });
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('ombrel-positions') ?? '{}')['/home/reader/first.md']);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('ombrel-positions')!)['/home/reader/first.md']);
    expect(stored).toMatchObject({ anchor: 'md-三', offset: expect.closeTo(30, 0) });

    await emit(page, 'document-changed', nativeDocument(second, '# 另一份\n', 2));
    await page.waitForSelector('#markdown h1:text("另一份")');
    await emit(page, 'document-changed', nativeDocument(first, text, 3));
    await page.waitForSelector('#md-三');
    const headingTop = () =>
      page.evaluate(() => {
        const reader = document.getElementById('reader')!;
        return document.getElementById('md-三')!.getBoundingClientRect().top - reader.getBoundingClientRect().top;
      });
    expect(await headingTop()).toBeCloseTo(stored.offset, 0);

    // The heading was renamed: the stored share of the document is used.
    await emit(page, 'document-changed', nativeDocument(second, '# 另一份\n', 4));
    await page.waitForSelector('#markdown h1:text("另一份")');
    const renamed = text.replace('## 三', '## 第三');
    await emit(page, 'document-changed', nativeDocument(first, renamed, 5));
    await page.waitForSelector('#md-第三');
    const ratio = await page.evaluate(() => {
      const reader = document.getElementById('reader')!;
      return reader.scrollTop / (reader.scrollHeight - reader.clientHeight);
    });
    expect(ratio).toBeCloseTo(stored.ratio, 2);
  });

  it('are cleared after the confirmation', async () => {
    const { page } = await openPage(harness(), `${runtime}\nlocalStorage.setItem('ombrel-positions', '{"/a.md":{"anchor":"","offset":0,"ratio":0.5,"updated":1}}');`);
    page.once('dialog', (dialog) => {
      expect(dialog.message()).toBe('清空全部阅读进度？原文件和最近文档记录会保留。');
      void dialog.accept();
    });
    await page.click('#settings-toggle');
    await page.click('#settings-tab-data');
    await page.click('#clear-positions');
    expect(await toastText(page)).toBe('已清空阅读进度，继续阅读会记下新的位置。');
    expect(await page.evaluate(() => localStorage.getItem('ombrel-positions'))).toBe('{}');
  });
});
