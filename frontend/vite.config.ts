import { defineConfig } from 'vite';

// The page is served from the program's own origin and from any static
// server in browser mode, so every URL in the build is relative. Code
// grammars, the diagram renderer and the typesetter are imported on demand
// and so become chunks of their own.
export default defineConfig({
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        // Names are shortened but statements are left as written: the
        // compressor turns the sanitiser's argument loops into array spreads,
        // which makes sanitising a long document several times slower.
        minify: { compress: false, mangle: true },
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
    setupFiles: ['tests/unit/setup.ts'],
  },
});
