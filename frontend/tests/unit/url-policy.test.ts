import { describe, expect, it } from 'vitest';
import { resolveImageSource } from '../../src/render/url-policy';

const TOKEN = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const SCHEME_BASE = `localasset://localhost/${TOKEN}/a%20b/c/`;
const LOOPBACK_BASE = `http://localasset.localhost/${TOKEN}/notes/`;

describe('image URL policy', () => {
  it.each([
    ['an http address', 'http://example.com/a.png', SCHEME_BASE, 'http://example.com/a.png'],
    ['an https address', 'https://example.com/a.png', '', 'https://example.com/a.png'],
    ['PNG data', 'data:image/png;base64,AAAA', '', 'data:image/png;base64,AAAA'],
    ['JPEG data in capitals', 'DATA:IMAGE/JPEG;BASE64,AAAA', '', 'DATA:IMAGE/JPEG;BASE64,AAAA'],
    ['WebP data', 'data:image/webp;base64,AAAA', '', 'data:image/webp;base64,AAAA'],
    ['AVIF data', 'data:image/avif;base64,AAAA', '', 'data:image/avif;base64,AAAA'],
    ['a relative image below the scheme base', 'img/x.png', SCHEME_BASE, `localasset://localhost/${TOKEN}/a%20b/c/img/x.png`],
    ['a relative image below the loopback base', 'img/x.png', LOOPBACK_BASE, `http://localasset.localhost/${TOKEN}/notes/img/x.png`],
    ['a climb that stays below the token', '../shared/logo.png', SCHEME_BASE, `localasset://localhost/${TOKEN}/a%20b/shared/logo.png`],
    ['a file directly in the resource root', './x.png', `localasset://localhost/${TOKEN}/`, `localasset://localhost/${TOKEN}/x.png`],
  ])('loads %s', (_name, source, base, expected) => {
    expect(resolveImageSource(source, base)).toBe(expected);
  });

  it.each([
    ['SVG data', 'data:image/svg+xml;base64,PHN2Zz4=', SCHEME_BASE],
    ['data of another type', 'data:text/html;base64,AAAA', SCHEME_BASE],
    ['an empty source', '', SCHEME_BASE],
    ['a protocol-relative address', '//example.com/a.png', SCHEME_BASE],
    ['an absolute path', '/etc/passwd.png', SCHEME_BASE],
    ['a backslash path', '\\\\server\\share\\a.png', SCHEME_BASE],
    ['a file URL', 'file:///etc/a.png', SCHEME_BASE],
    ['a javascript URL', 'javascript:alert(1)', SCHEME_BASE],
    ['the asset scheme written directly', `localasset://localhost/${TOKEN}/x.png`, SCHEME_BASE],
    ['a climb out of the token', '../../../x.png', SCHEME_BASE],
    ['an encoded climb out of the token', '%2e%2e/%2e%2e/%2e%2e/x.png', SCHEME_BASE],
    ['a climb out of the token over loopback', '../../x.png', LOOPBACK_BASE],
    ['a backslash climb over loopback', '..\\..\\x.png', LOOPBACK_BASE],
    ['any relative source without an asset base', 'img/x.png', ''],
    ['a base on another host', 'img/x.png', `http://example.com/${TOKEN}/`],
    ['a base on another scheme', 'img/x.png', `https://localasset.localhost/${TOKEN}/`],
    ['a base without a token', 'img/x.png', 'localasset://localhost/'],
    ['a malformed base', 'img/x.png', 'not a url'],
  ])('refuses %s', (_name, source, base) => {
    expect(resolveImageSource(source, base)).toBeNull();
  });
});
