// Printing and PDF export of what the view shows. Both prepare the print
// copy first, ask before going on without some images, and then hand the
// page to the back end: its print dialog, or the PDF export with the
// orientation chosen in the export dialog. In browser mode both open the
// browser's print dialog.

import * as binding from '../bridge/binding';
import { runExclusive } from '../document/session';
import { renderPending } from '../editor/editor';
import { platform } from '../platform';
import { renderComplete } from '../render/jobs';
import { state } from '../state';
import { byId } from '../ui/dom';
import { showToast } from '../ui/toast';
import { askExportOrientation } from './export-dialog';
import { preparePrintCopy } from './print-copy';
import { exportedText } from './rules';

export const PREPARING = '正在准备图表、公式和图片…';
export const MISSING_QUESTION = '部分图片未能加载，导出将保留缺图说明。是否继续？';

/** Prints (true) or exports (false) the current document; only one such run at a time. */
export function printOrExport(print: boolean): Promise<void> {
  if (!state.currentDocument || state.busy) return Promise.resolve();
  return runExclusive(async () => {
    await state.dirtyReports;
    renderPending();
    showToast(PREPARING);
    // A long document still being laid out is printed whole.
    await renderComplete(byId('markdown'));
    const { missing } = await preparePrintCopy(byId('markdown'));
    if (missing > 0 && !window.confirm(MISSING_QUESTION)) return;
    if (print) {
      if (platform.native) await binding.printDocument();
      else window.print();
      return;
    }
    const landscape = await askExportOrientation();
    if (landscape === null) return;
    if (!platform.native) {
      window.print();
      return;
    }
    const path = await binding.exportPDF(state.currentDocument!.name, landscape);
    showToast(exportedText(path ?? ''));
  });
}
