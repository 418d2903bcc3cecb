// Builds the page before the browser tests when dist/ is missing or older
// than any of its sources.

import { execSync } from 'node:child_process';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const built = join(root, 'dist', 'index.html');

function newest(path) {
  const info = statSync(path);
  if (!info.isDirectory()) return info.mtimeMs;
  return readdirSync(path).reduce((latest, name) => Math.max(latest, newest(join(path, name))), 0);
}

const sources = ['src', 'index.html', 'vite.config.ts', 'package-lock.json', 'tsconfig.json'].map((name) => join(root, name));
const stale = !existsSync(built) || sources.some((source) => existsSync(source) && newest(source) > statSync(built).mtimeMs);
if (stale) {
  console.log('Building the page for the browser tests…');
  execSync('npm run build --silent', { cwd: root, stdio: 'inherit' });
}
