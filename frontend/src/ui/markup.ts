// The whole application markup, built into #app once at start. Afterwards
// elements are only shown, hidden, enabled or filled; the lists of panels are
// the only parts that are rebuilt. Controls whose behaviour arrives with other
// parts of the view exist here in their start state.

import { icon } from './icons';
// The program's one version, from the application manifest of the back end.
import { version } from '../../../src/updates/manifest.json';

function switchRow(id: string, label: string, help: string, checked: boolean, disabled = false): string {
  return `<label class="switch-row" for="${id}">
      <span class="switch-text"><strong>${label}</strong><small>${help}</small></span>
      <input id="${id}" type="checkbox" role="switch"${checked ? ' checked' : ''}${disabled ? ' disabled' : ''}>
      <span class="switch-track" aria-hidden="true"></span>
    </label>`;
}

function themeChoice(key: string, name: string): string {
  return `<button type="button" class="theme-choice" data-theme-choice="${key}" aria-pressed="false">
        <span class="theme-swatch swatch-${key}" aria-hidden="true">Aa</span><span class="theme-name">${name}</span>
      </button>`;
}

const settingsTabs: ReadonlyArray<[key: string, label: string, iconName: string]> = [
  ['appearance', '外观', 'sun'],
  ['reading', '阅读与布局', 'book'],
  ['shortcuts', '快捷键', 'monitor'],
  ['data', '本地数据', 'history'],
  ['about', '关于与更新', 'settings'],
];

/**
 * A tab's panel. A panel without controls of its own takes the focus
 * itself (`focusable`), so that the keyboard can reach and scroll it.
 */
function settingsSection(key: string, heading: string, description: string, body: string, hidden: boolean, focusable = false): string {
  return `<section id="settings-${key}" class="settings-section" role="tabpanel" aria-labelledby="settings-tab-${key}"${focusable ? ' tabindex="0"' : ''}${hidden ? ' hidden' : ''}>
        <header class="settings-section-header"><h3>${heading}</h3><p>${description}</p></header>
        ${body}
      </section>`;
}

function settingsPanel(native: boolean): string {
  const tabs = settingsTabs
    .map(
      ([key, label, iconName], index) =>
        `<button id="settings-tab-${key}" type="button" role="tab" class="settings-tab" data-settings-tab="${key}" aria-controls="settings-${key}" aria-selected="${index === 0}" tabindex="${index === 0 ? 0 : -1}">${icon(iconName)}<span>${label}</span></button>`,
    )
    .join('');

  const appearance = `<div class="settings-card">
          <h4>阅读配色</h4>
          <div class="theme-choices">
            ${themeChoice('warm', '暖纸')}${themeChoice('sage', '柔绿')}${themeChoice('light', '浅色')}${themeChoice('dark', '深色')}${themeChoice('system', '跟随系统')}
          </div>
          <div class="type-specimen" role="group" aria-label="排版预览">
            <strong>给文字一点留白。</strong>
            <p>把目光留给内容，让思绪慢慢展开。</p>
            <code>Markdown · 简单而清晰</code>
          </div>
        </div>
        <div class="settings-card">
          <h4>文字与间距</h4>
          <div class="setting-row">
            <span class="setting-label">正文字号</span>
            <span class="stepper">
              <button id="font-down" type="button" class="icon-button" aria-label="缩小字号">${icon('minus')}</button>
              <output id="font-value" aria-live="polite">17 px</output>
              <button id="font-up" type="button" class="icon-button" aria-label="放大字号">${icon('plus')}</button>
            </span>
          </div>
          <div class="setting-row">
            <label class="setting-label" for="line-height">正文行距</label>
            <select id="line-height"><option value="1.65">紧凑</option><option value="1.95" selected>舒适</option><option value="2.2">宽松</option></select>
          </div>
          <div class="setting-row">
            <span class="setting-label">版心宽度</span>
            <button id="wide-toggle" type="button" class="secondary-button" aria-pressed="false">${icon('wide')}<span>宽版阅读</span></button>
          </div>
        </div>
        <button id="reset-appearance" type="button" class="text-button">恢复默认外观</button>`;

  const reading = `<div class="settings-card">
          <h4>阅读体验</h4>
          ${switchRow('remember-position', '记住阅读位置', '重新打开本地文档时继续上次阅读', true)}
          ${switchRow('outline-follow', '目录自动跟随', '让当前章节保持在目录可见区域', true)}
          ${switchRow('code-wrap', '代码块自动折行', '适合长行代码；关闭后可横向滚动', false)}
          <div class="setting-row">
            <span class="setting-label">专注阅读</span>
            <button id="focus-toggle" type="button" class="secondary-button" aria-pressed="false">${icon('focus')}<span>进入专注阅读</span><kbd data-shortcut="focus">⌘ ⇧ F</kbd></button>
          </div>
        </div>
        <div class="settings-card">
          <h4>编辑与布局</h4>
          ${switchRow('linked-scroll', '编辑与预览联动', '按源码段落位置同步滚动', true)}
          <p class="settings-help">拖拽分隔线调整宽度；双击分隔线恢复默认。</p>
          <button id="reset-layout" type="button" class="text-button">重置分栏宽度</button>
        </div>
        <div class="settings-card">
          <h4>窗口行为</h4>
          ${switchRow('background-mode', '关闭窗口后后台运行', '从菜单栏 / 系统托盘随时唤回', false, true)}
          <p id="background-help" class="settings-help">${native ? '彻底退出请使用应用菜单中的退出；未保存内容会先询问。' : '后台运行仅在桌面版可用。'}</p>
        </div>`;

  const shortcuts = `<p class="settings-intro">当前使用默认快捷键，暂不支持自定义。Mac 使用 ⌘ Command，Windows 使用 Ctrl；快捷键在 Ombrel 窗口激活时生效。</p>
        <div id="shortcut-list" class="shortcut-list"></div>
        <p class="settings-help">Esc 关闭面板 / 退出专注；Tab 在控件之间移动，在编辑区中先按 Esc 再按 Tab 离开编辑区。暂不提供全局唤起快捷键。</p>`;

  const data = `<div class="settings-card">
          <h4>历史与进度</h4>
          <p class="settings-help">最近文档最多记录 12 个文件路径；阅读位置最多保留 30 份。文档内容不会上传。</p>
          <div class="setting-row">
            <span class="setting-text"><strong>最近文档</strong><small>移除记录不会删除原文件</small></span>
            <button id="settings-clear-history" type="button" class="secondary-button"${native ? '' : ' disabled'}>清空记录…</button>
          </div>
          <div class="setting-row">
            <span class="setting-text"><strong>阅读位置</strong><small>下次打开将从文档开头阅读</small></span>
            <button id="clear-positions" type="button" class="secondary-button">清空进度…</button>
          </div>
        </div>
        <div class="settings-card">
          <h4>草稿恢复</h4>
          <p class="settings-help">编辑后自动在本机保留恢复副本。它不会替代保存，也不会覆盖原文件。</p>
          <button id="settings-recovery" type="button" class="row-button"${native ? '' : ' disabled'}>${icon('history')}<span>查看未保存草稿</span>${icon('arrow')}</button>
        </div>`;

  const about = `<div class="settings-card about-card">
          <span class="about-mark">${icon('book')}</span>
          <div>
            <h4>澄页 Ombrel</h4>
            <p>给文字一点留白</p>
          </div>
          <span class="version-badge">版本 <span id="app-version">${version}</span></span>
        </div>
        <div class="settings-card">
          <h4>软件更新</h4>
          ${switchRow('automatic-updates', '自动检查新版本', '每天检查，安装前由你确认', false, true)}
          <div class="setting-row">
            <p id="update-help" class="settings-help">${native ? '正在读取更新配置…' : '自动更新仅在桌面版可用。'}</p>
            <button id="check-updates" type="button" class="secondary-button"${native ? '' : ' disabled'}>${icon('refresh')}<span>检查更新</span></button>
          </div>
        </div>`;

  return `<section id="settings-panel" class="settings-panel" role="dialog" aria-modal="true" aria-labelledby="settings-heading" hidden>
    <div class="settings-frame">
      <div class="settings-header">
        <h2 id="settings-heading">设置</h2>
        <button id="settings-close" type="button" class="tool-button">${icon('close')}<span>返回文档</span><kbd>Esc</kbd></button>
      </div>
      <div class="settings-body">
        <nav class="settings-nav">
          <div class="settings-tabs" role="tablist" aria-label="设置分类" aria-orientation="vertical">${tabs}</div>
          <p class="settings-brand"><strong>澄页 Ombrel</strong><span>本地 · 简单 · 专注</span></p>
        </nav>
        <div class="settings-content">
      ${settingsSection('appearance', '外观', '选择纸张底色与排版，调整会即时保存。', appearance, false)}
      ${settingsSection('reading', '阅读与布局', '设置目录跟随、阅读进度与编辑预览。', reading, true)}
      ${settingsSection('shortcuts', '快捷键', '查看常用操作的默认快捷键。', shortcuts, true, true)}
      ${settingsSection('data', '本地数据', '管理历史记录、阅读进度与未保存草稿。', data, true)}
      ${settingsSection('about', '澄页 Ombrel', '一个专注本地 Markdown 阅读的小工具。', about, true)}
        </div>
      </div>
      <footer class="settings-footer"><span id="settings-save-state">偏好即时保存到本机</span><span>Esc 返回文档</span></footer>
    </div>
  </section>`;
}

function fileMenu(native: boolean): string {
  const off = native ? '' : ' disabled';
  return `<section id="file-menu" class="utility-panel file-menu" aria-label="文件操作" hidden>
    <button id="new-file" type="button" class="menu-item">${icon('plus')}<span>新建文档</span><kbd data-shortcut="new">⌘ N</kbd></button>
    <button id="recent-toggle" type="button" class="menu-item" aria-expanded="false" aria-controls="recent-panel">${icon('history')}<span>最近文档</span></button>
    <button id="recovery-toggle" type="button" class="menu-item"${off}>${icon('history')}<span>恢复未保存草稿</span></button>
    <div class="menu-separator" aria-hidden="true"></div>
    <button id="reload" type="button" class="menu-item" disabled>${icon('refresh')}<span>重新读取</span><kbd data-shortcut="reload">⌘ R</kbd></button>
    <button id="export-pdf" type="button" class="menu-item" disabled>${icon('')}<span>导出 PDF…</span></button>
    <button id="print-document" type="button" class="menu-item" disabled>${icon('')}<span>打印…</span><kbd>⌘ P</kbd></button>
    <div class="menu-separator" aria-hidden="true"></div>
    <button id="resource-root" type="button" class="menu-item"${off}>${icon('')}<span>选择文档根目录…</span></button>
    <button id="reset-resource-root" type="button" class="menu-item"${off}>${icon('')}<span>重置图片与链接范围</span></button>
    <button id="reveal-file" type="button" class="menu-item"${off}>${icon('open')}<span>在文件夹中显示</span></button>
  </section>`;
}

function welcome(): string {
  return `<section id="empty-state" class="empty-state" aria-labelledby="empty-heading">
        <div class="empty-card">
          <span class="empty-mark">${icon('book')}</span>
          <p class="eyebrow">OMBREL · 本地 Markdown 阅读器</p>
          <h1 id="empty-heading">打开文档，开始阅读。</h1>
          <p class="empty-description">拖入 Markdown 文件，或打开本机文档。<br>阅读、轻编辑，都在一个安静的窗口里。</p>
          <div class="empty-actions">
            <button id="empty-open" type="button" class="primary-button">${icon('open')}<span>打开 Markdown</span><kbd data-shortcut="open">⌘ O</kbd></button>
            <button id="empty-new" type="button" class="secondary-button">${icon('plus')}<span>新建文档</span></button>
          </div>
          <button id="sample" type="button" class="link-button"><span>先读一篇示例</span>${icon('arrow')}</button>
          <ul class="empty-notes"><li>无需登录</li><li>文件留在本机</li><li>支持拖拽打开</li></ul>
        </div>
      </section>`;
}

export function buildMarkup(native: boolean): string {
  return `<header class="toolbar">
    <div class="window-inset" aria-hidden="true"></div>
    <button id="outline-toggle" type="button" class="icon-button" aria-label="显示目录" title="显示目录（⌘ ⇧ O）" aria-expanded="false" aria-controls="outline" disabled>${icon('sidebar')}</button>
    <div class="identity">
      <p id="document-title" class="document-title">澄页<span class="brand-en">Ombrel</span></p>
      <p id="document-subtitle" class="document-subtitle">给文字一点留白</p>
    </div>
    <div class="toolbar-actions">
      <div class="action-group" role="group" aria-label="文件">
        <button id="open" type="button" class="tool-button" aria-label="打开文件" title="打开文档（⌘ O）">${icon('open')}<span>打开</span></button>
        <button id="quick-recent" type="button" class="icon-button" aria-label="最近文档" title="最近文档" aria-expanded="false" aria-controls="recent-panel">${icon('history')}</button>
        <button id="file-menu-toggle" type="button" class="icon-button" aria-label="文件操作" title="文件操作" aria-expanded="false" aria-controls="file-menu">${icon('down')}</button>
      </div>
      <div class="action-group" role="group" aria-label="阅读">
        <button id="find-toggle" type="button" class="icon-button" aria-label="搜索文档" title="搜索文档（⌘ F）" aria-expanded="false" aria-controls="find-bar" disabled>${icon('search')}</button>
      </div>
      <div class="action-group" role="group" aria-label="编辑与外观">
        <button id="edit-toggle" type="button" class="tool-button" title="切换编辑与预览（⌘ E）" aria-pressed="false" disabled>${icon('edit')}<span>编辑</span></button>
        <button id="settings-toggle" type="button" class="icon-button" aria-label="设置" title="打开设置（⌘ ,）" aria-expanded="false" aria-controls="settings-panel">${icon('settings')}</button>
      </div>
    </div>
  </header>
  ${fileMenu(native)}
  ${settingsPanel(native)}
  <section id="recovery-panel" class="utility-panel recovery-panel" role="dialog" aria-labelledby="recovery-heading" hidden>
    <div class="panel-header">
      <h2 id="recovery-heading">恢复未保存草稿</h2>
      <button id="recovery-close" type="button" class="icon-button" aria-label="关闭草稿恢复">${icon('close')}</button>
    </div>
    <p class="panel-help">副本仅存储在本机。恢复后作为新文档打开，保存时请选择位置，原文件不会被自动覆盖。</p>
    <div id="recovery-items" class="panel-list"></div>
  </section>
  <div id="recovery-banner" class="notice-bar recovery-banner" role="status" hidden>
    ${icon('history')}<span id="recovery-count"></span>
    <button id="recovery-open" type="button" class="text-button">查看恢复副本</button>
    <button id="recovery-dismiss" type="button" class="icon-button" aria-label="稍后恢复">${icon('close')}</button>
  </div>
  <button id="focus-exit" type="button" class="focus-exit" hidden>${icon('focus')}<span>退出专注</span><kbd>Esc</kbd></button>
  <section id="recent-panel" class="utility-panel recent-panel" aria-labelledby="recent-heading" hidden>
    <header class="panel-header">
      <h2 id="recent-heading">最近文档</h2>
      <button id="clear-recent" type="button" class="text-button">清空记录</button>
      <button id="close-recent" type="button" class="icon-button" aria-label="关闭最近文档">${icon('close')}</button>
    </header>
    <div id="recent-items" class="panel-list"></div>
    <footer class="panel-footer">仅记录本机文件路径，不保存文档内容。</footer>
  </section>
  <div id="find-bar" class="find-bar" role="search" hidden>
    ${icon('search')}
    <input id="find-input" type="search" placeholder="搜索文档" aria-label="搜索关键词" autocomplete="off" spellcheck="false">
    <select id="find-scope" aria-label="搜索范围"><option value="preview">正文</option><option value="source" disabled>源文</option></select>
    <span id="find-count" class="find-count" aria-live="polite">输入关键词</span>
    <button id="find-prev" type="button" class="icon-button" aria-label="上一个匹配" disabled>${icon('up')}</button>
    <button id="find-next" type="button" class="icon-button" aria-label="下一个匹配" disabled>${icon('down')}</button>
    <button id="find-close" type="button" class="icon-button" aria-label="关闭搜索">${icon('close')}</button>
  </div>
  <section id="editing-bar" class="editing-bar" aria-labelledby="editing-label" hidden>
    <span id="editing-label" class="editing-label">编辑与预览</span>
    <span class="editing-hint">修改后按 ⌘ S 保存</span>
    <span id="recovery-state" class="recovery-state" aria-live="polite"></span>
    <button id="save-as" type="button" class="text-button" title="另存为（⌘ ⇧ S）">另存为</button>
    <button id="save-file" type="button" class="primary-button" title="保存（⌘ S）">${icon('save')}<span>保存</span></button>
  </section>
  <div id="conflict-bar" class="notice-bar conflict-bar" role="status" hidden>
    <span class="conflict-text">文件已在外部更新，你的修改已保留。</span>
    <button id="load-disk" type="button" class="secondary-button">加载磁盘版本</button>
    <button id="conflict-save-as" type="button" class="text-button">另存为</button>
  </div>
  <div class="workspace">
    <aside id="outline" class="outline" aria-labelledby="outline-heading" hidden>
      <header class="outline-header">
        <h2 id="outline-heading">目录</h2>
        <span id="outline-count" class="outline-count">0</span>
        <button id="outline-close" type="button" class="icon-button" aria-label="收起目录" title="收起目录">${icon('close')}</button>
      </header>
      <input id="outline-filter" class="outline-filter" type="search" placeholder="筛选章节…" aria-label="筛选章节" autocomplete="off">
      <nav id="outline-items" class="outline-items" aria-label="文档目录"></nav>
      <p id="outline-no-results" class="outline-no-results" hidden>没有匹配的章节</p>
    </aside>
    <div id="outline-resizer" class="resizer" role="separator" tabindex="0" aria-label="调整目录宽度" aria-orientation="vertical" aria-valuemin="160" aria-valuemax="380" aria-valuenow="224" hidden></div>
    <section id="editor-pane" class="editor-pane" aria-label="Markdown 源文" hidden>
      <header class="editor-header"><h2>Markdown 源文</h2><span id="editor-dirty" class="editor-dirty">已保存</span></header>
      <textarea id="editor" class="editor" aria-label="Markdown 源文" spellcheck="false" autocapitalize="off" autocomplete="off" autocorrect="off" placeholder="# 从一个想法开始"></textarea>
    </section>
    <div id="editor-resizer" class="resizer" role="separator" tabindex="0" aria-label="调整编辑区宽度" aria-orientation="vertical" aria-valuemin="25" aria-valuemax="75" aria-valuenow="45" hidden></div>
    <main id="reader" class="reader" tabindex="-1">
      ${welcome()}
      <div id="document-shell" class="document-shell" hidden>
        <p id="document-meta" class="document-meta"></p>
        <p id="document-notice" class="document-notice" role="status" hidden></p>
        <article id="markdown" class="markdown"></article>
        <div class="end-mark" aria-hidden="true">${icon('leaf')}</div>
      </div>
    </main>
  </div>
  <footer class="statusbar">
    <span id="status-dot" class="status-dot muted" aria-hidden="true"></span>
    <span id="status-text" class="status-text">${native ? '本地阅读，自动同步' : '浏览器预览 · 文件不会上传'}</span>
    <span id="render-status" class="render-status" role="status" hidden></span>
    <span class="status-spacer"></span>
    <span id="word-count" class="word-count">一份文字，一段安静的时间</span>
    <span id="reading-divider" class="status-divider" aria-hidden="true" hidden></span>
    <span id="reading-progress" class="reading-progress" hidden>0%</span>
  </footer>
  <div id="drop-overlay" class="drop-overlay" hidden>
    <div class="drop-card">${icon('open')}<strong>放下，就能开始阅读</strong><span>支持 .md · .markdown 文件</span></div>
  </div>
  <button id="back-top" type="button" class="back-top" aria-label="回到顶部" title="回到顶部" hidden>${icon('up')}</button>
  <div id="toast" class="toast" role="status" aria-live="polite" hidden></div>
  <input id="file-input" type="file" accept=".md,.markdown,.mdown,.mkd,text/markdown" hidden>`;
}

/**
 * Replaces the Apple modifier symbol by "Ctrl" in titles, key hints and the
 * editing hint, for platforms other than Apple's.
 */
export function localiseModifier(root: ParentNode, modifier: string): void {
  if (modifier === '⌘') return;
  for (const element of root.querySelectorAll<HTMLElement>('[title]')) {
    const title = element.getAttribute('title')!;
    if (title.includes('⌘')) element.setAttribute('title', title.replaceAll('⌘', modifier));
  }
  for (const element of root.querySelectorAll<HTMLElement>('kbd, .editing-hint')) {
    if (element.textContent?.includes('⌘')) element.textContent = element.textContent.replaceAll('⌘', modifier);
  }
}
