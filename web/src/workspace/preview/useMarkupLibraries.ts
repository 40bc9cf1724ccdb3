import { useEffect, useMemo, useState } from 'react';
import { isLoaded, librariesNeeded, loadLibrary, type MarkupLibrary } from './markupLibraries';
import type { Block } from './splitBlocks';

const none: never[] = [];

/**
 * The blocks to render: these, once the libraries their text may need are
 * loaded, and until then the blocks rendered before (none at first). So no
 * formula or code block is ever drawn without its library, and an answer on
 * screen stays until the next one can be drawn.
 */
export function useMarkupLibraries<B extends Block>(blocks: B[]): B[] {
  const needed = useMemo(() => librariesNeeded(blocks), [blocks]);
  const missing = needed.filter((name) => !isLoaded(name)).join(' ');
  const [ready, setReady] = useState<B[]>(() => (missing ? none : blocks));
  const [, setArrivals] = useState(0);

  useEffect(() => {
    if (!missing) return;
    let live = true;
    void Promise.all(missing.split(' ').map((name) => loadLibrary(name as MarkupLibrary))).then(() => {
      if (live) setArrivals((n) => n + 1);
    });
    return () => {
      live = false;
    };
  }, [missing]);

  if (missing) return ready;
  if (ready !== blocks) setReady(blocks);
  return blocks;
}
