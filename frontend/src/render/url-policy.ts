// Which image sources a document may load. Web addresses and a few raster
// data URLs load as written; relative sources resolve against the document's
// asset base and must stay below its asset token; everything else (other
// schemes, absolute paths, SVG data, any relative source without an asset
// base) is refused.

const WEB = /^https?:\/\//i;
const RASTER_DATA = /^data:image\/(?:png|jpeg|jpg|gif|webp|avif);base64,/i;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

/** The host under which the asset scheme is reached over loopback http. */
export const ASSET_LOOPBACK_HOST = 'localasset.localhost';

function isAssetBase(base: URL): boolean {
  return base.protocol === 'localasset:' || (base.protocol === 'http:' && base.hostname === ASSET_LOOPBACK_HOST);
}

/** The URL to load for an image source, or null when it is refused. */
export function resolveImageSource(source: string, assetBase: string): string | null {
  if (WEB.test(source) || RASTER_DATA.test(source)) return source;
  if (source === '' || SCHEME.test(source)) return null;
  if (source.startsWith('/') || source.startsWith('\\')) return null;
  if (assetBase === '') return null;
  try {
    const base = new URL(assetBase);
    if (!isAssetBase(base)) return null;
    const token = base.pathname.split('/')[1] ?? '';
    if (token === '') return null;
    const resolved = new URL(source, base);
    if (resolved.protocol !== base.protocol || resolved.host !== base.host) return null;
    if (!resolved.pathname.startsWith(`/${token}/`)) return null;
    return resolved.href;
  } catch {
    return null;
  }
}
