import { useLayoutEffect } from 'react';
import { mark } from '../platform';

/**
 * Marks "first-paint" for the start-up measurements once the first frame is on
 * screen: the first animation frame runs before that paint, the second after it.
 * Asked for as the first render is committed: React runs passive effects in a
 * task of their own, which may come only after the browser painted that render,
 * and the mark would then tell of the frame after.
 */
export function useFirstPaintMark(): void {
  useLayoutEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => mark('first-paint'));
    });
    // Strict mode mounts twice; cancelling here keeps the mark to one.
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, []);
}
