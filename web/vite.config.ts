import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import { workerOptions } from './worker.config';

// Every path is pinned to this file's folder so the build and the tests behave
// the same whichever directory npm is started from.
const webDir = fileURLToPath(new URL('.', import.meta.url));
const repoDir = fileURLToPath(new URL('..', import.meta.url));

// The product site's origin and file hosts are build settings, as on the
// native side (cmake/BuildSettings.cmake holds the same release defaults).
const siteOrigin = process.env.NORVU_SITE_ORIGIN ?? 'https://www.norvu.cn';
const fileHosts = [process.env.NORVU_FILE_HOST ?? 'files.norvu.cn', process.env.NORVU_FILE_HOST_2 ?? 'oss.norvu.cn'];

export default defineConfig({
  root: webDir,
  define: {
    __NORVU_SITE_ORIGIN__: JSON.stringify(siteOrigin),
    __NORVU_FILE_HOSTS__: JSON.stringify(fileHosts),
  },
  base: '/',
  // Vite 8 transforms TS/JSX with oxc; the automatic runtime spares every
  // component an `import React`.
  oxc: {
    jsx: { runtime: 'automatic' },
  },
  worker: workerOptions,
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
    // CI may have two cores busy with the native build's tail; no test here
    // measures time, so a slow machine must not fail one.
    testTimeout: 20000,
  },
});
