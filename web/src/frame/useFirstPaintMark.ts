import { useEffect } from 'react';
import { mark } from '../platform';

/**
 * Marks "first-paint" for the start-up measurements once the first frame is on
 * screen: the first animation frame runs before that paint, the second after it.
 */
export function useFirstPaintMark(): void {
  useEffect(() => {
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
