import { fileURLToPath } from 'node:url';
import type { UserConfig } from 'vite';

// How the page's workers (the preview's parser) are built: as module
// workers, the page's own scripts being modules. A worker has no document,
// and the entity decoder's browser build decodes through one: the worker
// takes its plain build instead, which decodes the same names from a table.
export const workerOptions: UserConfig['worker'] = {
  format: 'es',
  plugins: () => [
    {
      name: 'worker-plain-entity-decoder',
      enforce: 'pre',
      resolveId: (source) =>
        source === 'decode-named-character-reference' ? fileURLToPath(import.meta.resolve(source)) : null,
    },
  ],
};
