// Builds page-modules.ts into one classic script and answers its text.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(here, '../../../build/e2e-bundles/workspace');

export async function workspaceModules() {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: here,
    define: {
      'process.env.NODE_ENV': JSON.stringify('production'),
      __NORVU_SITE_ORIGIN__: JSON.stringify('https://www.norvu.cn'),
      __NORVU_FILE_HOSTS__: JSON.stringify(['files.norvu.cn', 'oss.norvu.cn']),
    },
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      lib: { entry: path.join(here, 'page-modules.ts'), formats: ['iife'], name: 'norvuWorkspace', fileName: () => 'page-modules.js' },
    },
  });
  return fs.readFileSync(path.join(outDir, 'page-modules.js'), 'utf8');
}
