// Hostile documents in the desktop program: each is opened in turn in the
// real window, and none runs script, makes the page leave its origin,
// draws a report of the content policy, or takes the place of the page's
// own elements and globals; clicking its links (all but web and mail links,
// which would start the system's browser and are clicked in the Chromium
// tests) changes none of that.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { resolve } from 'node:path';
import { Program, run } from './harness.mjs';
import { hostileDocuments } from '../../frontend/tests/hostile/corpus.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-hostile-'));
writeFileSync(join(folder, 'start.md'), '# start\n');
hostileDocuments.forEach((hostile, index) => writeFileSync(join(folder, `hostile-${index}.md`), hostile.markdown));

// Installed once: remembers the page's elements, globals and location, and
// collects policy reports; check(name) opens a document and reports what
// went wrong with it.
const setUp = `(() => {
  window.__hostile = { reports: [], home: location.href, ids: [], globals: new Map() };
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__hostile.reports.push(event.violatedDirective + ' ' + event.blockedURI);
  });
  // The page's own elements; the start document's are replaced by design.
  for (const element of document.querySelectorAll('[id]')) {
    if (element.closest('#markdown') && element.id !== 'markdown') continue;
    element.__own = true;
    window.__hostile.ids.push(element.id);
  }
  for (const key of Object.getOwnPropertyNames(window)) {
    try {
      const value = window[key];
      if (value !== null && (typeof value === 'object' || typeof value === 'function')) window.__hostile.globals.set(key, value);
    } catch {}
  }
  window.__hostileCheck = async (name) => {
    const found = [];
    await ovato.call('Reader.OpenRelative', name);
    for (let waited = 0; document.getElementById('document-title')?.textContent !== name; waited += 20) {
      if (waited > 15000) return ['the document did not open'];
      await new Promise((done) => setTimeout(done, 20));
    }
    await new Promise((done) => setTimeout(done, 150));
    const inspect = (when) => {
      if (window.__ran !== undefined) found.push(when + ': script ran');
      if (location.href !== window.__hostile.home) found.push(when + ': the page left for ' + location.href);
      for (const report of window.__hostile.reports.splice(0)) found.push(when + ': policy report ' + report);
      for (const id of window.__hostile.ids) {
        if (!document.getElementById(id)?.__own) found.push(when + ': #' + id + ' is another element');
      }
      for (const [key, value] of window.__hostile.globals) {
        if (window[key] !== value) found.push(when + ': window.' + key + ' changed');
      }
      if (typeof ovato?.call !== 'function') found.push(when + ': the runtime object was replaced');
      for (const element of document.querySelectorAll('#markdown [id]')) {
        if (!element.id.startsWith('md-')) found.push(when + ': document element with id ' + element.id);
      }
    };
    inspect('rendered');
    for (const link of document.querySelectorAll('#markdown a, #markdown area')) {
      if (!/^\\s*(https?:|mailto:)/i.test(link.getAttribute('href') ?? '')) link.click();
    }
    await new Promise((done) => setTimeout(done, 50));
    inspect('clicked');
    return found;
  };
  return 0;
})()`;

let program;
await run([
  ['no hostile document runs script, leaves the page or clobbers it', async () => {
    program = await Program.start(binary, [join(folder, 'start.md')]);
    await program.waitFor(`document.getElementById('document-title')?.textContent === 'start.md'`, { what: 'the start document' });
    await program.evaluate(setUp);
    const failures = [];
    for (const [index, hostile] of hostileDocuments.entries()) {
      // Links of a document may open another one; each check starts from its own.
      const found = await program.call(`window.__hostileCheck('hostile-${index}.md')`, { timeout: 30000 });
      for (const problem of found) failures.push(`${index}: ${hostile.name}: ${problem}`);
    }
    assert.deepEqual(failures, []);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
