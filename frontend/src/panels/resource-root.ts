// The resource root: the folder the document's images and links may come
// from. Choosing a wider folder or going back to the document's own changes
// only the current document's asset base and root, for this run; the view
// renders again so that relative images resolve against the new base.

import * as binding from '../bridge/binding';
import { runExclusive } from '../document/session';
import { platform } from '../platform';
import { renderCurrent } from '../render/current';
import { state } from '../state';
import { refreshStatus } from '../ui/status';
import { showToast } from '../ui/toast';
import { resourceRootText } from './rules';

/** Chooses a root in the back end's folder dialog, or resets it (`reset`). */
export function acceptDocumentRoot(reset: boolean): void {
  if (!platform.native || state.sourceKind !== 'native' || !state.currentDocument) return;
  void runExclusive(async () => {
    await state.dirtyReports;
    const doc = await (reset ? binding.resetResourceRoot() : binding.chooseResourceRoot());
    const current = state.currentDocument;
    if (!doc || !current || doc.path !== current.path) return;
    state.currentDocument = { ...current, assetBase: doc.assetBase, resourceRoot: doc.resourceRoot };
    // A back end that installs the changed root as a newer revision of the
    // same disk text moves the editor's base along, so that a later save is
    // not taken for one based on an outdated file; the key of the editing
    // context follows the back end's.
    if (doc.revision > current.revision) {
      if (state.baseRevision === current.revision) state.baseRevision = doc.revision;
      state.latestRevision = Math.max(state.latestRevision, doc.revision);
      state.currentDocument = { ...state.currentDocument, revision: doc.revision, recoveryKey: doc.recoveryKey };
    }
    renderCurrent();
    refreshStatus(state);
    showToast(resourceRootText(reset));
  });
}
