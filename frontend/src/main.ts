// Start-up of the reader view: platform flags and stored appearance, the
// application markup, the controllers of the reading area, the bridge to the
// back end (or browser mode without it), and finally the stored preferences.

import './styles/index.css';
import * as binding from './bridge/binding';
import * as events from './bridge/events';
import { onDocumentLead, runtime } from './bridge/runtime';
import { installCodeBlockControls } from './blocks/code';
import { installImageViewer } from './blocks/viewer';
import { acceptDocument, previewLeadingPiece } from './document/session';
import { installEditing } from './editor/install';
import { installDropTarget } from './open/drop';
import { openBrowserFile } from './open/browser-file';
import { dispatchCommand } from './open/commands';
import { installPickerTracking, loadDiskVersion, newDocument, openDocument, openSample, reloadDocument } from './open/flows';
import { installKeyboard } from './open/keyboard';
import { installLinkHandling } from './open/links';
import { applyShortcutTitles } from './open/shortcuts';
import { platform } from './platform';
import { trackBoxes } from './render/waking';
import { installImageFallback } from './render/postprocess';
import { state } from './state';
import { byId } from './ui/dom';
import { buildMarkup, localiseModifier } from './ui/markup';
import {
  applyCodeWrap,
  applyFontSize,
  applyLineHeight,
  applyTheme,
  applyWide,
  followSystemScheme,
  readAppearance,
} from './ui/preferences';
import { installProgress } from './ui/progress';
import { installStatus } from './ui/status';
import { installReadingInterface } from './reading/install';
import { installDocumentPanels } from './panels/install';
import { checkRecoveryBanner } from './panels/recovery';
import { loadBackgroundMode } from './panels/settings-data';
import { refreshUpdateStatus } from './panels/updates';
import { showToast } from './ui/toast';

// 1. Platform flags are fixed by now; the state starts at its initial values.
const appearance = readAppearance();

// 2. The markup.
const app = byId('app');
app.innerHTML = buildMarkup(platform.native);
document.body.classList.toggle('native', platform.native);
document.body.classList.toggle('windows', platform.windows);
localiseModifier(app, platform.modifier);

// 3. Controllers and buttons.
const article = byId('markdown');
installImageViewer(article);
installCodeBlockControls(article);
installImageFallback(article);
trackBoxes(article, byId('reader'));
installLinkHandling(article);
installStatus();
installProgress();
installReadingInterface(article);
applyShortcutTitles(app, platform.apple);
installKeyboard();
installEditing();
installDocumentPanels();
applyWide(appearance.wide);

byId('open').addEventListener('click', openDocument);
byId('empty-open').addEventListener('click', openDocument);
byId('empty-new').addEventListener('click', newDocument);
byId('new-file').addEventListener('click', newDocument);
byId('sample').addEventListener('click', () => void openSample());
byId('reload').addEventListener('click', reloadDocument);
byId('load-disk').addEventListener('click', loadDiskVersion);
const fileInput = byId<HTMLInputElement>('file-input');
installPickerTracking(fileInput);
fileInput.addEventListener('change', () => {
  const file = fileInput.files?.[0];
  fileInput.value = '';
  if (file) void openBrowserFile(file);
});

// 4. In the shell: events first, then the current document.
if (runtime) {
  events.documentChanged.on((doc) => {
    // Marks when a published document reaches the page, before any work on it.
    performance.clearMarks('ombrel-document-arrived');
    performance.mark('ombrel-document-arrived');
    acceptDocument(doc, 'native', true);
  });
  // A long document's first screen, from the leading piece of its text.
  onDocumentLead((lead) => {
    performance.clearMarks('ombrel-document-lead');
    performance.mark('ombrel-document-lead');
    previewLeadingPiece(lead);
  });
  events.notice.on((text) => showToast(text));
  events.menuCommand.on((id) => dispatchCommand(id));
  const started = binding.current().then(
    (doc) => {
      if (doc) acceptDocument(doc, 'native', false);
    },
    () => showToast('读取当前文档失败，请重新打开文件。'),
  );
  // The banner leaves out the draft of the document being edited, so it
  // counts once that document is known.
  void started.then(checkRecoveryBanner);
  document.querySelector('.identity')!.addEventListener('dblclick', () => {
    void runtime!.window.toggleMaximize();
  });
} else {
  // 5. In browser mode: the leave-page guard and drag and drop.
  window.addEventListener('beforeunload', (event) => {
    if (!state.dirty) return;
    event.preventDefault();
    event.returnValue = '';
  });
  installDropTarget();
}

// 6. Stored preferences.
applyTheme(appearance.theme);
applyFontSize(appearance.fontSize);
applyLineHeight(appearance.lineHeight);
applyCodeWrap(article);
followSystemScheme();
void loadBackgroundMode();
void refreshUpdateStatus();
