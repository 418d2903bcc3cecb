// The resource root: the folder the document's images and links may come
// from. Choosing a wider folder or going back to the document's own changes
// only the current document's asset base and root, for this run; the view
// renders again so that relative images resolve against the new base.

import * as binding from '../bridge/binding';
import { acceptResourceRoot, runExclusive } from '../document/session';
import { platform } from '../platform';
import { state } from '../state';
import { showToast } from '../ui/toast';
import { resourceRootText } from './rules';

/** Chooses a root in the back end's folder dialog, or resets it (`reset`). */
export function acceptDocumentRoot(reset: boolean): void {
  if (!platform.native || state.sourceKind !== 'native' || !state.currentDocument) return;
  void runExclusive(async () => {
    await state.dirtyReports;
    const doc = await (reset ? binding.resetResourceRoot() : binding.chooseResourceRoot());
    if (!doc || !acceptResourceRoot(doc)) return;
    showToast(resourceRootText(reset));
  });
}
