// Platform flags, fixed at start: whether the page runs inside the desktop
// shell, whether the system is Windows, and which modifier symbol the page
// shows in key hints.

import { runtime } from './bridge/runtime';

export interface Platform {
  native: boolean;
  windows: boolean;
  apple: boolean;
  /** "⌘" on Apple platforms, else "Ctrl". */
  modifier: string;
}

export function detectPlatform(userAgent: string, platformName: string, native: boolean): Platform {
  const apple = /Mac|iPhone|iPad/.test(platformName);
  return {
    native,
    windows: /Windows/.test(userAgent),
    apple,
    modifier: apple ? '⌘' : 'Ctrl',
  };
}

export const platform: Platform = detectPlatform(
  navigator.userAgent,
  navigator.platform || navigator.userAgent,
  runtime !== null,
);
