// The release packages as a user gets them: cpack makes the Debian package
// and the release archive from this build folder; the Debian package is
// named after the one manifest's version, needs the packages of the
// libraries the executable links, and installs under /usr only; in a root
// folder of the test's own with a private package database, it replaces an
// older version (whose file it no longer ships goes) while the older
// version's program shows a document, the program keeps showing it while
// the package is removed and then quits normally, and nothing of the
// package is left in the root; the release archive's folder runs from
// wherever it is moved.
//
// Nothing here touches the machine's own installation: dpkg runs with
// --root on the test's folder, keeps its database and log there, and reads
// the machine's package database only to learn which packages it has.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync,
  writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { Program, run } from './harness.mjs';

const buildDir = resolve(process.env.OMBREL_BUILD_DIR);
const id = 'local.ombrel.markdown';
const folder = mkdtempSync(join(tmpdir(), 'ombrel-package-'));
const documents = join(folder, 'documents');
mkdirSync(documents);
writeFileSync(join(documents, 'notes.md'), '# Installed\n\nShown by the packaged program.\n');

const tool = (command, args, options = {}) =>
  execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20, ...options });

// The version comes from the manifest of the sources this build folder was
// configured from, as the build itself reads it.
const sources = /^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$/m.exec(readFileSync(join(buildDir, 'CMakeCache.txt'), 'utf8'))[1];
const version = JSON.parse(readFileSync(join(sources, 'src', 'updates', 'manifest.json'), 'utf8')).version;
const architecture = tool('dpkg', ['--print-architecture']).trim();
const machine = tool('uname', ['-m']).trim();

// Every file and folder under `dir`, as paths relative to it, in order.
function tree(dir) {
  const found = [];
  const walk = (at) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      found.push(relative(dir, path));
      if (entry.isDirectory()) walk(path);
    }
  };
  walk(dir);
  return found.sort();
}
const filesOf = (dir) => tree(dir).filter((path) => !statSync(join(dir, path)).isDirectory());

// The files an installation holds, relative to its prefix.
const installation = [
  'bin/ombrel',
  `share/applications/${id}.desktop`,
  `share/metainfo/${id}.metainfo.xml`,
  `share/mime/packages/${id}.xml`,
  `share/icons/hicolor/scalable/apps/${id}.svg`,
  ...[16, 22, 24, 32, 48, 64, 128, 256, 512].map((size) => `share/icons/hicolor/${size}x${size}/apps/${id}.png`),
];

// The test's root folder, with a package database of its own. dpkg needs
// the database's folders and status file. The packages the Debian package
// depends on are recorded there as installed at the versions this machine
// has, without their files: dpkg then checks the package's dependencies
// against the names and versions a Debian system really has, with no
// forcing, and the program in the root runs with the machine's libraries. The root has
// no desktop-file, type-database or icon-cache packages, whose triggers
// refresh the desktop's caches on a real system, so no trigger runs here:
// the install test covers those caches with the desktop's own tools.
const root = join(folder, 'root');
const admin = join(root, 'var', 'lib', 'dpkg');
const dpkg = (...args) => {
  const command = ['--root', root, '--log', join(root, 'var', 'log', 'dpkg.log'), ...args];
  // dpkg installs as root only; elsewhere fakeroot lets it set ownership.
  return process.getuid() === 0 ? tool('dpkg', command) : tool('fakeroot', ['dpkg', ...command]);
};
const installedVersion = () =>
  tool('dpkg-query', ['--admindir', admin, '-W', '-f', '${Status} ${Version}', 'ombrel']).trim();

function makeRoot(depends) {
  for (const dir of ['info', 'updates', 'triggers']) mkdirSync(join(admin, dir), { recursive: true });
  mkdirSync(join(root, 'var', 'log'));
  const names = [...new Set(depends.split(',').flatMap((entry) => entry.split('|'))
    .map((alternative) => alternative.trim().split(/[\s:(]/)[0]))];
  const stanzas = [];
  for (const name of names) {
    let fields;
    try {
      fields = tool('dpkg-query', ['-W', '-f', '${Package}\t${Version}\t${Architecture}\t${Multi-Arch}\t${Status}', name]);
    } catch {
      continue;  // an alternative this machine does not have
    }
    // A package installed for several architectures answers once for each.
    const [pkg, pkgVersion, arch, multiArch, status] = fields.split('\n')[0].split('\t');
    if (status !== 'install ok installed') continue;
    stanzas.push([`Package: ${pkg}`, 'Status: install ok installed', 'Priority: optional', 'Section: libs',
      `Maintainer: ${pkg} on this machine <root@localhost>`, `Architecture: ${arch}`,
      ...(multiArch ? [`Multi-Arch: ${multiArch}`] : []), `Version: ${pkgVersion}`,
      `Description: ${pkg} as installed on this machine`].join('\n'));
    // Packages of several architectures keep their file lists under a
    // qualified name; the lists and sums are empty, as the files are.
    for (const kind of ['list', 'md5sums'])
      writeFileSync(join(admin, 'info', `${pkg}${multiArch === 'same' ? `:${arch}` : ''}.${kind}`), '');
  }
  writeFileSync(join(admin, 'status'), stanzas.map((stanza) => `${stanza}\n\n`).join(''));
}

// The package whose version is lower than this one's and which still ships
// a file this one does not (an icon size since dropped) and an older desktop
// entry: made from the built package by changing its control file.
function makeOlder(deb) {
  const unpacked = join(folder, 'older');
  tool('dpkg-deb', ['-R', deb, unpacked]);
  const control = join(unpacked, 'DEBIAN', 'control');
  const older = `${version}~older`;
  writeFileSync(control, readFileSync(control, 'utf8').replace(/^Version: .*$/m, `Version: ${older}`));
  const dropped = `usr/share/icons/hicolor/40x40/apps/${id}.png`;
  mkdirSync(join(unpacked, dropped, '..'), { recursive: true });
  writeFileSync(join(unpacked, dropped), readFileSync(join(unpacked, `usr/share/icons/hicolor/48x48/apps/${id}.png`)));
  const entry = join(unpacked, `usr/share/applications/${id}.desktop`);
  writeFileSync(entry, `${readFileSync(entry, 'utf8')}# the older version's entry\n`);
  const md5sums = join(unpacked, 'DEBIAN', 'md5sums');
  writeFileSync(md5sums, tool('md5sum', tree(unpacked).filter((path) => path.startsWith('usr/') &&
    !statSync(join(unpacked, path)).isDirectory()), { cwd: unpacked }));
  const olderDeb = join(folder, `ombrel_${older}_${architecture}.deb`);
  tool('dpkg-deb', ['--root-owner-group', '-Znone', '-b', unpacked, olderDeb]);
  return { deb: olderDeb, version: older, dropped };
}

const packages = join(folder, 'packages');
const deb = join(packages, `ombrel_${version}_${architecture}.deb`);
const archiveFolder = `ombrel-${version}-linux-${machine}`;
const archive = join(packages, `${archiveFolder}.tar.gz`);
const shipped = join(folder, 'shipped');  // the Debian package's files, as dpkg-deb unpacks them
let program;
let older;

await run([
  ['cpack makes the Debian package and the release archive', async () => {
    // cpack installs the build folder's files (it builds nothing with
    // Ninja) and writes its packages under the working folder.
    tool('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-G', 'DEB;TGZ', '-B', folder], { cwd: folder });
    assert.deepEqual(readdirSync(packages).sort(), [`${archiveFolder}.tar.gz`, `ombrel_${version}_${architecture}.deb`].sort());
  }],
  ['the Debian package names the manifest\'s version and the packages of the libraries it links', async () => {
    const field = (name) => tool('dpkg-deb', ['-f', deb, name]).trim();
    assert.equal(field('Package'), 'ombrel');
    assert.equal(field('Version'), version);
    assert.equal(field('Architecture'), architecture);
    assert.match(field('Maintainer'), /^.+ <.+@.+>$/);
    assert.match(tool('dpkg-deb', ['--info', deb]), /^ Description: .+\n  \S/m, 'a summary and a long description');
    const depends = field('Depends');
    for (const name of ['libwebkit2gtk-4.1-0', 'libjavascriptcoregtk-4.1-0', 'libgtk-3-0', 'libglib2.0-0', 'libc6', 'libstdc++6'])
      assert.match(depends, new RegExp(`(^|, )${name.replace(/[.+]/g, '\\$&')}( \\(>= [^)]+\\))?(,|$)`), `Depends names ${name}: ${depends}`);
    // Computed from the executable: every library it links belongs to a
    // package that Depends names.
    tool('dpkg-deb', ['-x', deb, shipped]);
    const needed = [...tool('readelf', ['-d', join(shipped, 'usr/bin/ombrel')]).matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g)]
      .map((match) => match[1]);
    assert.ok(needed.length > 5, `the executable links its libraries dynamically: ${needed}`);
    const resolved = new Map([...tool('ldd', [join(shipped, 'usr/bin/ombrel')]).matchAll(/^\s*(\S+) => (\S+)/gm)]
      .map((match) => [match[1], match[2]]));
    const named = new Set(depends.split(/[,|]/).map((entry) => entry.trim().split(/[\s(]/)[0]));
    // The package database may list a library under /lib or /usr/lib;
    // dpkg-query answers for the paths it knows and fails for the others.
    const spellings = (path) => [path, path.startsWith('/usr/') ? path.slice(4) : `/usr${path}`];
    const paths = needed.map((library) => resolved.get(library)).filter(Boolean);
    const owned = spawnSync('dpkg-query', ['-S', ...paths.flatMap(spellings)], { encoding: 'utf8' }).stdout;
    for (const library of needed) {
      const path = resolved.get(library);
      assert.ok(path, `${library} is found on this machine`);
      const owners = [...owned.matchAll(/^(.+?): (.+)$/gm)]
        .filter((match) => spellings(path).includes(match[2]))
        .flatMap((match) => match[1].split(', ').map((owner) => owner.split(':')[0]));
      assert.ok(owners.some((owner) => named.has(owner)), `${library} (${owners.join(', ')}) is in Depends: ${depends}`);
    }
  }],
  ['the Debian package installs the installation under /usr and nothing outside it', async () => {
    const paths = tool('dpkg-deb', ['--contents', deb]).split('\n').filter(Boolean)
      .map((line) => line.split(/\s+/).slice(5).join(' ').replace(/^\.\//, '').replace(/\/$/, ''));
    const outside = paths.filter((path) => path !== '' && path !== 'usr' && !path.startsWith('usr/'));
    assert.deepEqual(outside, [], 'nothing outside /usr');
    for (const file of installation) assert.ok(paths.includes(`usr/${file}`), `${file} in the package`);
    assert.ok(statSync(join(shipped, 'usr/bin/ombrel')).mode & 0o111, 'the program is executable');
    // No maintainer scripts: the desktop's caches are refreshed by their
    // owners' triggers, so installing into the test's root (where dpkg
    // could run no script) is what installing on a desktop does.
    tool('dpkg-deb', ['--control', deb, join(folder, 'control')]);
    assert.deepEqual(readdirSync(join(folder, 'control')).sort(), ['control', 'md5sums']);
  }],
  ['the older version installs and its program shows a document', async () => {
    makeRoot(tool('dpkg-deb', ['-f', deb, 'Depends']).trim());
    older = makeOlder(deb);
    tool('dpkg', ['--compare-versions', older.version, 'lt', version]);
    dpkg('--install', older.deb);
    assert.equal(installedVersion(), `install ok installed ${older.version}`);
    assert.ok(existsSync(join(root, older.dropped)));
    program = await Program.start(join(root, 'usr/bin/ombrel'), ['notes.md'], { cwd: documents });
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === 'Installed'`, { what: 'the document' });
  }],
  ['installing this version over it while the program runs replaces its files, and the one it no longer ships goes', async () => {
    dpkg('--install', deb);
    assert.equal(installedVersion(), `install ok installed ${version}`);
    assert.equal(tool(join(root, 'usr/bin/ombrel'), ['--version']), `Ombrel ${version}\n`, 'the program is of the package\'s version');
    assert.ok(!existsSync(join(root, older.dropped)), `${older.dropped} went with the older version`);
    assert.ok(!existsSync(join(root, older.dropped, '..', '..')), 'and so did its folder');
    // The root now holds exactly this version's files, byte for byte.
    const files = filesOf(join(root, 'usr'));
    assert.deepEqual(files, filesOf(join(shipped, 'usr')));
    for (const file of files)
      assert.ok(readFileSync(join(root, 'usr', file)).equals(readFileSync(join(shipped, 'usr', file))), `${file} is this version's`);
    assert.equal(tool('dpkg', ['--root', root, '--audit']).trim(), '', 'the database is consistent');
    assert.equal(dpkg('--verify', 'ombrel').trim(), '', 'the installed files match the package\'s sums');
    // The running program, whose files were replaced under it, still shows
    // its document and answers its page.
    assert.equal(await program.evaluate(`document.querySelector('#markdown h1')?.textContent`), 'Installed');
    assert.equal((await program.call('ovato.call("Reader.Current")')).path, join(documents, 'notes.md'));
  }],
  ['removing the package while the program runs leaves the document shown and rendered anew', async () => {
    dpkg('--purge', 'ombrel');
    assert.ok(!existsSync(join(root, 'usr/bin/ombrel')), 'the program\'s file is removed');
    assert.throws(() => installedVersion(), 'the database no longer lists the package');
    // A change to the file reaches the page and is rendered, with the
    // page's highlighting loaded only now, when the installation is gone.
    assert.equal(await program.evaluate(`document.querySelector('#markdown h1')?.textContent`), 'Installed');
    writeFileSync(join(documents, 'notes.md'), '# Changed\n\n```python\ndef shown():\n    return True\n```\n');
    await program.waitFor(`document.querySelector('#markdown h1')?.textContent === 'Changed'`, { what: 'the changed document' });
    await program.waitFor(`document.querySelector('pre > code.hljs .hljs-keyword')`, { what: 'highlighted code' });
    assert.equal((await program.call('ovato.call("Reader.Current")')).path, join(documents, 'notes.md'));
    assert.equal(program.exited, null);
  }],
  ['the program then quits normally, and nothing of the package is left in the root', async () => {
    await program.press('ctrl+q');
    for (let i = 0; i < 100 && !program.exited; i++) await new Promise((done) => setTimeout(done, 100));
    assert.deepEqual(program.exited, { code: 0, signal: null }, program.output);
    // Only the package database and dpkg's log remain.
    assert.deepEqual(tree(root).filter((path) => !/^var(\/lib(\/dpkg(\/.*)?)?|\/log(\/dpkg\.log)?)?$/.test(path)), []);
    assert.ok(!readFileSync(join(admin, 'status'), 'utf8').includes('Package: ombrel\n'));
  }],
  ['the release archive\'s folder runs from wherever it is moved', async () => {
    const unpacked = join(folder, 'unpacked');
    mkdirSync(unpacked);
    tool('tar', ['-xzf', archive, '-C', unpacked]);
    assert.deepEqual(readdirSync(unpacked), [archiveFolder], 'one folder named after the version and machine');
    const moved = join(folder, 'elsewhere', 'apps', 'Ombrel reader');
    mkdirSync(join(moved, '..'), { recursive: true });
    renameSync(join(unpacked, archiveFolder), moved);
    assert.equal(tool(join(moved, 'bin/ombrel'), ['--version']), `Ombrel ${version}\n`);
    // The same installation as the Debian package's, with its prefix as the folder.
    assert.deepEqual(filesOf(moved), filesOf(join(shipped, 'usr')));
    for (const file of installation) assert.ok(existsSync(join(moved, file)), `${file} in the archive`);
  }],
], async () => {
  await program?.stop();
  rmSync(folder, { recursive: true, force: true });
});
