/// <reference types="node" />
// Real Markdown for the rendering tests: the README and change-log files at
// the top of every installed package of the page, sampled in a fixed order.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { EditedDocument } from './piece-edits';

const modules = resolve(dirname(fileURLToPath(import.meta.url)), '../../node_modules');

/** Long files are cut, so that the whole renders the pieces are compared with stay quick. */
const LENGTH = 24_000;

function allDocuments(): string[] {
  const folders: string[] = [];
  for (const name of readdirSync(modules).sort()) {
    if (name.startsWith('.')) continue;
    if (name.startsWith('@')) {
      for (const inner of readdirSync(join(modules, name)).sort()) folders.push(join(modules, name, inner));
    } else {
      folders.push(join(modules, name));
    }
  }
  const files: string[] = [];
  for (const folder of folders) {
    let names: string[];
    try {
      names = readdirSync(folder).sort();
    } catch {
      continue;
    }
    for (const name of names) {
      if (/^(?:readme|changelog)[^/]*\.md$/i.test(name) && statSync(join(folder, name)).isFile()) files.push(join(folder, name));
    }
  }
  return files;
}

/** `count` documents spread evenly over all of them, each with a seed of its own. */
export function packageDocuments(count: number, firstSeed = 1000): EditedDocument[] {
  const all = allDocuments();
  if (all.length < count) throw new Error(`only ${all.length} package documents in ${modules}`);
  const step = all.length / count;
  return Array.from({ length: count }, (_, n) => {
    const path = all[Math.floor(n * step)];
    return { name: path.slice(modules.length + 1), text: readFileSync(path, 'utf8').slice(0, LENGTH), seed: firstSeed + n };
  });
}
