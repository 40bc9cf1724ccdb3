import { fileURLToPath } from 'node:url';
import { workerOptions } from '../../web/worker.config';
import { defineConfig } from 'vite';

// The benchmark page, built like the product's pages into a folder of its own
// that a separate program build serves as its asset table.
const here = fileURLToPath(new URL('.', import.meta.url));
const repoDir = fileURLToPath(new URL('../..', import.meta.url));

// Another version of the preview to measure beside this one (run.sh puts it
// there from BENCH_PREVIEW_BASE); without one, this one again.
const base = process.env.NORVU_PREVIEW_BASE_DIR ?? `${repoDir}web/src/workspace/preview`;

export default defineConfig({
  root: `${here}page`,
  resolve: { alias: { '@preview-base': base } },
  define: {
    __NORVU_SITE_ORIGIN__: JSON.stringify('https://www.norvu.cn'),
    __NORVU_FILE_HOSTS__: JSON.stringify(['files.norvu.cn', 'oss.norvu.cn']),
  },
  base: '/',
  oxc: { jsx: { runtime: 'automatic' } },
  worker: workerOptions,
  build: {
    outDir: `${repoDir}build/bench/preview/dist`,
    emptyOutDir: true,
    assetsDir: 'assets',
    // The diagram library's chunks are large by nature; they load on demand.
    chunkSizeWarningLimit: 2000,
  },
});
