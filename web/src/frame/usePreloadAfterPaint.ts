import { useEffect } from 'react';

/**
 * Runs `preload` once the first frame is on screen (the second animation
 * frame comes after that paint), so fetching code for later never delays it.
 */
export function usePreloadAfterPaint(preload: () => void): void {
  useEffect(() => {
    let second = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        timer = setTimeout(preload, 0);
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
      clearTimeout(timer);
    };
  }, [preload]);
}
