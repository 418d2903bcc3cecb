// @vitest-environment happy-dom
// What the view does with a link in the document and with a command id, in
// the shell and in browser mode, with the back end and the flows replaced.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const platform = vi.hoisted(() => ({ native: false, windows: false, apple: false, modifier: 'Ctrl' }));
vi.mock('../../src/platform', () => ({ platform }));
const binding = vi.hoisted(() => ({
  openExternal: vi.fn(async (_url: string) => undefined),
  openRelative: vi.fn(async (_href: string): Promise<unknown> => null),
}));
vi.mock('../../src/bridge/binding', () => binding);
const session = vi.hoisted(() => ({
  acceptDocument: vi.fn(),
  runExclusive: vi.fn(async (task: () => Promise<void>) => task()),
  updateDirty: vi.fn(),
}));
vi.mock('../../src/document/session', () => session);
const toast = vi.hoisted(() => ({ showToast: vi.fn(), hideToast: vi.fn() }));
vi.mock('../../src/ui/toast', () => toast);
const flows = vi.hoisted(() => ({ openDocument: vi.fn(), newDocument: vi.fn(), reloadDocument: vi.fn() }));
vi.mock('../../src/open/flows', () => flows);
// Where a jump lands and how it holds there is the landing's own (tested in the browser).
const landing = vi.hoisted(() => ({ landOn: vi.fn(), releaseLanding: vi.fn() }));
vi.mock('../../src/reading/landing', () => landing);

import { dispatchCommand } from '../../src/open/commands';
import {
  activateLink,
  ANCHOR_UNREADABLE,
  installLinkHandling,
  RELATIVE_DESKTOP_ONLY,
  EXTERNAL_FAILED,
  UNSUPPORTED_LINK,
} from '../../src/open/links';
import { state } from '../../src/state';

const SIBLING = { name: 'sibling.md', path: '/notes/sibling.md', revision: 4 };

/** What a link led to, in order. */
let outcome: string[];

beforeEach(() => {
  vi.clearAllMocks();
  outcome = [];
  document.body.innerHTML = `<main id="reader"><article id="markdown">
      <h2 id="md-x">X</h2>
      <details><summary>more</summary><h3 id="md-你">你</h3></details>
      <h2 id="md-part">Part</h2>
      <p><a href="#x">in the text</a> <map name="m"><area id="area" href="https://example.com/area"></map></p>
    </article></main>
    <section id="settings-panel" hidden></section>`;
  landing.landOn.mockImplementation((target: Element, offset: number, smooth: boolean) => {
    outcome.push(`to ${target.id}${offset === 0 ? '' : ` ${offset}`}`, `scroll ${smooth ? 'smooth' : 'auto'}`);
  });
  toast.showToast.mockImplementation((text: string) => void outcome.push(`toast ${text}`));
  binding.openExternal.mockImplementation(async (url: string) => void outcome.push(`external ${url}`));
  binding.openRelative.mockImplementation(async (href: string) => {
    outcome.push(`relative ${href}`);
    return SIBLING;
  });
  session.acceptDocument.mockImplementation((doc: { name: string }) => void outcome.push(`accept ${doc.name}`));
  window.open = ((url: string, target: string, features: string) => {
    outcome.push(`window ${url} ${target} ${features}`);
    return null;
  }) as typeof window.open;
  window.matchMedia = (() => ({ matches: false })) as unknown as typeof window.matchMedia;
  state.sourceKind = 'native';
});

async function follow(href: string): Promise<string[]> {
  activateLink(href);
  await new Promise((resolve) => setTimeout(resolve, 0));
  return outcome;
}

describe('link activation', () => {
  const desktopOnly = [`toast ${RELATIVE_DESKTOP_ONLY}`];
  const unsupported = [`toast ${UNSUPPORTED_LINK}`];
  it.each([
    ['', [], []],
    ['#x', ['to md-x', 'scroll smooth'], ['to md-x', 'scroll smooth']],
    ['#%E4%BD%A0', ['to md-你', 'scroll smooth'], ['to md-你', 'scroll smooth']],
    ['#missing', [], []],
    ['#%E4%BD', [`toast ${ANCHOR_UNREADABLE}`], [`toast ${ANCHOR_UNREADABLE}`]],
    ['http://example.com/a', ['external http://example.com/a'], ['window http://example.com/a _blank noopener,noreferrer']],
    ['HTTPS://example.com/b', ['external HTTPS://example.com/b'], ['window HTTPS://example.com/b _blank noopener,noreferrer']],
    ['mailto:someone@example.com', ['external mailto:someone@example.com'], ['window mailto:someone@example.com _blank noopener,noreferrer']],
    ['sibling.md#part', ['relative sibling.md#part', 'accept sibling.md', 'to md-part', 'scroll smooth'], desktopOnly],
    ['../x.md', ['relative ../x.md', 'accept sibling.md'], desktopOnly],
    ['notes.MARKDOWN?plain', ['relative notes.MARKDOWN?plain', 'accept sibling.md'], desktopOnly],
    ['sibling.md#%E4%BD', ['relative sibling.md#%E4%BD', 'accept sibling.md'], desktopOnly],
    ['x.txt#part.md', unsupported, unsupported],
    ['/etc/x.md', unsupported, unsupported],
    ['//host/x.md', unsupported, unsupported],
    ['javascript:alert(1)', unsupported, unsupported],
    ['ftp://example.com/x.md', unsupported, unsupported],
    ['picture.png', unsupported, unsupported],
  ])('%j', async (href, inShell, inBrowser) => {
    platform.native = true;
    expect(await follow(href)).toEqual(inShell);
    outcome.length = 0;
    platform.native = false;
    expect(await follow(href)).toEqual(inBrowser);
  });

  it('opens the details around an anchor and jumps when motion is reduced', async () => {
    window.matchMedia = (() => ({ matches: true })) as unknown as typeof window.matchMedia;
    expect(await follow('#%E4%BD%A0')).toEqual(['to md-你', 'scroll auto']);
    expect(document.querySelector('details')!.open).toBe(true);
  });

  it('keeps relative documents to the desktop program\'s own files', async () => {
    platform.native = true;
    state.sourceKind = 'sample';
    expect(await follow('sibling.md')).toEqual(desktopOnly);
  });

  it('says so when the back end refuses a web link', async () => {
    platform.native = true;
    binding.openExternal.mockImplementation(async () => {
      throw new Error('不支持此链接类型');
    });
    expect(await follow('https://example.com')).toEqual([`toast ${EXTERNAL_FAILED}`]);
  });

  it('takes over every click on a link or image-map area in the document', () => {
    platform.native = true;
    const article = document.getElementById('markdown')!;
    installLinkHandling(article);
    for (const target of [article.querySelector('a')!, document.getElementById('area')!]) {
      const click = new MouseEvent('click', { bubbles: true, cancelable: true });
      target.dispatchEvent(click);
      expect(click.defaultPrevented).toBe(true);
    }
    expect(outcome).toContain('external https://example.com/area');
  });
});

describe('command dispatch', () => {
  it('starts the flows of its commands and does nothing for other ids', () => {
    for (const id of ['open', 'new', 'reload', 'no-such-command', '', 'constructor', 'toString']) dispatchCommand(id);
    expect(flows.openDocument).toHaveBeenCalledTimes(1);
    expect(flows.newDocument).toHaveBeenCalledTimes(1);
    expect(flows.reloadDocument).toHaveBeenCalledTimes(1);
  });

  it('ignores commands while the settings panel is open', () => {
    document.getElementById('settings-panel')!.hidden = false;
    for (const id of ['open', 'new', 'reload']) dispatchCommand(id);
    expect(flows.openDocument).not.toHaveBeenCalled();
    expect(flows.newDocument).not.toHaveBeenCalled();
    expect(flows.reloadDocument).not.toHaveBeenCalled();
  });
});
