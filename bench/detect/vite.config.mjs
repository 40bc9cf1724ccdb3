// Bundles entry.ts as one classic script (build/bench/detect/page-detect.js).
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: here,
  logLevel: 'warn',
  define: {
    'process.env.NODE_ENV': JSON.stringify('production'),
    __NORVU_SITE_ORIGIN__: JSON.stringify('https://www.norvu.cn'),
    __NORVU_FILE_HOSTS__: JSON.stringify(['files.norvu.cn', 'oss.norvu.cn']),
  },
  build: {
    outDir: fileURLToPath(new URL('../../build/bench/detect/bundle', import.meta.url)),
    emptyOutDir: true,
    minify: true,
    lib: { entry: `${here}entry.ts`, formats: ['iife'], name: 'norvuDetectBench', fileName: () => 'page-detect.js' },
  },
});
