import { useEffect, useMemo, useState } from 'react';
import { isLoaded, librariesNeeded, loadLibrary, type MarkupLibrary } from './markupLibraries';

/**
 * The text to render: this one, once the libraries it may need are loaded,
 * and until then the text rendered before (null at first). So no formula or
 * code block is ever drawn without its library, and an answer on screen stays
 * until the next one can be drawn.
 */
export function useMarkupLibraries(text: string): string | null {
  const needed = useMemo(() => librariesNeeded([{ source: text }]), [text]);
  const missing = needed.filter((name) => !isLoaded(name)).join(' ');
  const [ready, setReady] = useState<string | null>(() => (missing ? null : text));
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
  if (ready !== text) setReady(text);
  return text;
}
