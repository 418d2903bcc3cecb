// The page of the browser test of rendering in pieces: the comparison of
// tests/support/piece-edits.ts, run by the test through `window.__checkEdits`.
import { checkCancelled, checkChunks, checkEdits, checkFailed, checkLead } from '../support/piece-edits';

(window as unknown as { __checkEdits: typeof checkEdits }).__checkEdits = checkEdits;
(window as unknown as { __checkChunks: typeof checkChunks }).__checkChunks = checkChunks;
(window as unknown as { __checkCancelled: typeof checkCancelled }).__checkCancelled = checkCancelled;
(window as unknown as { __checkFailed: typeof checkFailed }).__checkFailed = checkFailed;
(window as unknown as { __checkLead: typeof checkLead }).__checkLead = checkLead;
