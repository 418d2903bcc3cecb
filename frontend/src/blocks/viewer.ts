// The image viewer: a modal dialog that shows an image of the document (or a
// drawn diagram) fitted to the window, or at its original size. It is created
// once and serves every render.

import { icon } from '../ui/icons';

export interface ImageViewer {
  open(image: HTMLImageElement): void;
  close(): void;
  readonly element: HTMLDialogElement;
}

export function installImageViewer(container: HTMLElement): ImageViewer {
  const dialog = document.createElement('dialog');
  dialog.className = 'image-viewer';
  dialog.setAttribute('aria-label', '图片预览');
  dialog.innerHTML = `<div class="image-viewer-frame">
      <header class="image-viewer-header">
        <span class="image-viewer-title">图片预览</span>
        <button type="button" class="secondary-button image-viewer-zoom">原始尺寸</button>
        <button type="button" class="secondary-button image-viewer-close" aria-label="关闭图片预览">${icon('close')}<span>关闭 · Esc</span></button>
      </header>
      <div class="image-viewer-canvas"><img alt=""></div>
    </div>`;
  document.body.append(dialog);

  const zoom = dialog.querySelector<HTMLButtonElement>('.image-viewer-zoom')!;
  const closeButton = dialog.querySelector<HTMLButtonElement>('.image-viewer-close')!;
  const canvas = dialog.querySelector<HTMLElement>('.image-viewer-canvas')!;
  const shown = canvas.querySelector('img')!;
  let opener: HTMLImageElement | null = null;

  function setOriginal(original: boolean): void {
    canvas.classList.toggle('original-size', original);
    zoom.textContent = original ? '适应窗口' : '原始尺寸';
  }

  function open(image: HTMLImageElement): void {
    if (!image.complete || image.naturalWidth === 0) return;
    opener = image;
    shown.src = image.currentSrc || image.src;
    shown.alt = image.alt;
    setOriginal(false);
    if (!dialog.open) dialog.showModal();
  }

  function close(): void {
    if (dialog.open) dialog.close();
  }

  dialog.addEventListener('close', () => {
    shown.removeAttribute('src');
    setOriginal(false);
    const returnTo = opener;
    opener = null;
    if (returnTo?.isConnected) returnTo.focus({ preventScroll: true });
  });
  zoom.addEventListener('click', () => setOriginal(!canvas.classList.contains('original-size')));
  closeButton.addEventListener('click', close);
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) close();
  });

  const viewable = (target: EventTarget | null): HTMLImageElement | null => {
    if (!(target instanceof HTMLImageElement) || !container.contains(target)) return null;
    return target.closest('a') ? null : target;
  };
  container.addEventListener('click', (event) => {
    const image = viewable(event.target);
    if (image) open(image);
  });
  container.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    const image = viewable(event.target);
    if (!image) return;
    event.preventDefault();
    open(image);
  });

  return { open, close, element: dialog };
}
