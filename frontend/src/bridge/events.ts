// The three events the back end sends to the page, each with `on` (every
// delivery) and `once` (the next delivery). Without the runtime nothing is
// ever delivered.

import { runtime } from './runtime';
import type { ReaderDocument } from '../state';

export interface EventChannel<T> {
  on(handler: (payload: T) => void): void;
  once(handler: (payload: T) => void): void;
}

function channel<T>(name: string): EventChannel<T> {
  return {
    on(handler) {
      runtime?.on(name, (payload) => handler(payload as T));
    },
    once(handler) {
      runtime?.once(name, (payload) => handler(payload as T));
    },
  };
}

export const menuCommand = channel<string>('menu-command');
export const documentChanged = channel<ReaderDocument>('document-changed');
export const notice = channel<string>('notice');
