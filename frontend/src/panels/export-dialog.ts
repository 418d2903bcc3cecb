// The export dialog: the paper orientation for the PDF. It is built when
// asked for and removed when it closes; only "选择保存位置" goes on, every
// other way of closing it (Escape included) cancels.

const TEMPLATE = `<div class="export-form">
    <h2 id="export-heading">导出 PDF</h2>
    <p class="export-text">导出当前预览内容，不会修改 Markdown 文件。</p>
    <fieldset class="export-orientation">
      <legend>纸张方向</legend>
      <label><input type="radio" name="orientation" value="portrait" checked><span>A4 纵向</span></label>
      <label><input type="radio" name="orientation" value="landscape"><span>A4 横向 · 适合宽表格</span></label>
    </fieldset>
    <div class="export-actions">
      <button type="button" value="cancel" class="text-button">取消</button>
      <button type="button" value="export" class="primary-button">选择保存位置</button>
    </div>
  </div>`;

/** Asks for the orientation; resolves to true for landscape, false for portrait, null when cancelled. */
export function askExportOrientation(): Promise<boolean | null> {
  const dialog = document.createElement('dialog');
  dialog.className = 'export-dialog';
  dialog.setAttribute('aria-labelledby', 'export-heading');
  dialog.innerHTML = TEMPLATE;
  document.body.append(dialog);
  return new Promise((resolve) => {
    dialog.addEventListener(
      'close',
      () => {
        const landscape = dialog.querySelector<HTMLInputElement>('input[value="landscape"]')!.checked;
        const chosen = dialog.returnValue === 'export';
        dialog.remove();
        resolve(chosen ? landscape : null);
      },
      { once: true },
    );
    // Buttons rather than a form: the page allows no form submissions.
    for (const button of dialog.querySelectorAll<HTMLButtonElement>('button')) {
      button.addEventListener('click', () => dialog.close(button.value));
    }
    dialog.showModal();
    dialog.querySelector<HTMLButtonElement>('button[value="export"]')!.focus();
  });
}
