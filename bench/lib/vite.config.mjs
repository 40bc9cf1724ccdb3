// Bundles bench/$NORVU_BENCH/entry.ts as one classic script,
// build/bench/$NORVU_BENCH/bundle/page-$NORVU_BENCH.js, built with the page's
// production settings.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const name = process.env.NORVU_BENCH;
if (!/^[a-z]+$/.test(name ?? '')) throw new Error('NORVU_BENCH names the bench to bundle (e.g. NORVU_BENCH=convert)');
const root = fileURLToPath(new URL(`../${name}/`, import.meta.url));

export default defineConfig({
  root,
  logLevel: 'warn',
  define: {
    'process.env.NODE_ENV': JSON.stringify('production'),
    __NORVU_SITE_ORIGIN__: JSON.stringify('https://www.norvu.cn'),
    __NORVU_FILE_HOSTS__: JSON.stringify(['files.norvu.cn', 'oss.norvu.cn']),
  },
  build: {
    outDir: fileURLToPath(new URL(`../../build/bench/${name}/bundle`, import.meta.url)),
    emptyOutDir: true,
    minify: true,
    lib: {
      entry: `${root}entry.ts`,
      formats: ['iife'],
      name: `norvu${name[0].toUpperCase()}${name.slice(1)}Bench`,
      fileName: () => `page-${name}.js`,
    },
  },
});
