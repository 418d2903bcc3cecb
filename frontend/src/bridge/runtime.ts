// Finds the desktop shell's page runtime. The shell injects a global `ovato`
// before any page script runs; without it the page is in browser mode and
// every back-end call rejects at once.

import type { ReaderDocument } from '../state';

export interface OvatoWindow {
  toggleMaximize(): Promise<unknown> | void;
  minimize(): Promise<unknown> | void;
  maximize(): Promise<unknown> | void;
  unmaximize(): Promise<unknown> | void;
  isMaximized(): Promise<boolean> | boolean;
  toggleFullScreen(): Promise<unknown> | void;
  close(): Promise<unknown> | void;
  setTitle(title: string): Promise<unknown> | void;
}

export interface OvatoRuntime {
  call(name: string, ...args: unknown[]): Promise<unknown>;
  on(event: string, handler: (payload: unknown) => void): unknown;
  once(event: string, handler: (payload: unknown) => void): unknown;
  window: OvatoWindow;
}

export function findRuntime(): OvatoRuntime | null {
  const candidate = (globalThis as { ovato?: OvatoRuntime }).ovato;
  return candidate ?? null;
}

/** The runtime found when this module loaded; fixed for the page's life. */
export const runtime: OvatoRuntime | null = findRuntime();

/**
 * The runtime's own event: the leading piece of a long document's text,
 * which crosses ahead of the rest (the document with the piece as its
 * text). The whole document follows as "document-changed".
 */
export function onDocumentLead(handler: (lead: ReaderDocument) => void): void {
  runtime?.on('document-lead', (payload) => handler(payload as ReaderDocument));
}

export class RuntimeMissingError extends Error {
  /** The error kind of the page contract (binding.ts) for a call that cannot run here. */
  readonly kind = 'unavailable';
  constructor() {
    super('此功能仅在桌面版可用。');
    this.name = 'RuntimeMissingError';
  }
}

/** Calls a back-end method by its full name ("Reader.Open"). */
export function call<T>(name: string, ...args: unknown[]): Promise<T> {
  if (!runtime) return Promise.reject(new RuntimeMissingError());
  try {
    return runtime.call(name, ...args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}
