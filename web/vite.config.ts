import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Every path is pinned to this file's folder so the build and the tests behave
// the same whichever directory npm is started from.
const webDir = fileURLToPath(new URL('.', import.meta.url));
const repoDir = fileURLToPath(new URL('..', import.meta.url));

export default defineConfig({
  root: webDir,
  base: '/',
  // Vite 8 transforms TS/JSX with oxc; the automatic runtime spares every
  // component an `import React`.
  oxc: {
    jsx: { runtime: 'automatic' },
  },
  build: {
    outDir: `${repoDir}dist`,
    emptyOutDir: true,
    assetsDir: 'assets',
  },
  test: {
    root: repoDir,
    include: ['tests/web/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    globals: false,
    setupFiles: ['tests/web/setup.ts'],
    restoreMocks: true,
  },
});
