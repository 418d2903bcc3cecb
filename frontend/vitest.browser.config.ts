import { defineConfig } from 'vitest/config';

// The browser tests: the built page in Debian's Chromium. One file at a time,
// since each starts its own browser.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
