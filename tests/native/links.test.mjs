// Links in a document shown by the real program: a link to a sibling
// Markdown file opens that file in the program and scrolls to the linked
// section, and a link to a web page goes to the desktop's default handler
// (here a stand-in that writes the address down) while the page stays
// where it is.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const binary = resolve(process.argv[2]);
const folder = mkdtempSync(join(tmpdir(), 'ombrel-links-'));
const documents = join(folder, 'documents');
mkdirSync(documents);
writeFileSync(join(documents, 'start.md'),
  '# Start\n\n[the sibling](sibling.md#part-two)\n\n[the web page](https://example.com/page?q=1)\n');
const filler = Array.from({ length: 80 }, (_, i) => `Paragraph ${i + 1} of filler text.`).join('\n\n');
writeFileSync(join(documents, 'sibling.md'), `# Sibling\n\n${filler}\n\n## Part Two\n\nThe linked section.\n\n${filler}\n`);

// The desktop's default handler for web addresses, replaced: it appends
// every address it is given to a file.
const config = join(folder, 'config');
const applications = join(folder, 'data', 'applications');
mkdirSync(config, { recursive: true });
mkdirSync(applications, { recursive: true });
const opened = join(folder, 'opened.txt');
const recorder = join(folder, 'record-url');
writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
chmodSync(recorder, 0o755);
writeFileSync(join(applications, 'ombrel-test-browser.desktop'),
  `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
writeFileSync(join(config, 'mimeapps.list'),
  '[Default Applications]\nx-scheme-handler/http=ombrel-test-browser.desktop\nx-scheme-handler/https=ombrel-test-browser.desktop\n');

let program;
const current = () => program.call('ovato.call("Reader.Current")');

await run([
  ['a click on a sibling Markdown link opens it at the linked section', async () => {
    program = await Program.start(binary, ['start.md'], {
      cwd: documents,
      env: { XDG_CONFIG_HOME: config, XDG_DATA_HOME: join(folder, 'data') },
    });
    await program.waitFor(`document.querySelector('#markdown a[href="sibling.md#part-two"]')`, { what: 'the links' });
    await program.click('#markdown a[href="sibling.md#part-two"]');
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === 'Sibling'`, { what: 'the sibling' });
    assert.equal((await current()).path, join(documents, 'sibling.md'));
    await program.waitFor(`(() => {
      const reader = document.getElementById('reader');
      const top = document.getElementById('md-part-two').getBoundingClientRect().top - reader.getBoundingClientRect().top;
      return reader.scrollTop > 0 && Math.abs(top) < 2;
    })()`, { what: 'the linked section at the top' });
    assert.equal(await program.evaluate('location.href'), 'ombrel://localhost/');
  }],
  ['a click on a web link hands it to the default handler and the page stays', async () => {
    await program.call(`ovato.call('Reader.OpenRelative', 'start.md').then(() => 0)`);
    await program.waitFor(`document.querySelector('#markdown a[href^="https:"]')`, { what: 'the start document' });
    await program.click('#markdown a[href^="https:"]');
    const deadline = Date.now() + 15000;
    while (!existsSync(opened) && Date.now() < deadline) await new Promise((done) => setTimeout(done, 50));
    assert.equal(readFileSync(opened, 'utf8'), 'https://example.com/page?q=1\n');
    assert.equal(await program.evaluate('location.href'), 'ombrel://localhost/');
    assert.equal(await program.evaluate(`document.querySelector('#markdown h1').textContent`), 'Start');
    assert.equal((await current()).path, join(documents, 'start.md'));
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
