import { useEffect } from 'react';
import { mark } from '../platform';

/**
 * Marks "float-notify-shown" once the card of a cycle is on screen (the
 * second animation frame runs after the first paint), for the reminder's
 * latency measurement. `cycle` changes with every new cycle.
 */
export function useShownMark(visible: boolean, cycle: number): void {
  useEffect(() => {
    if (!visible) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => mark('float-notify-shown'));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [visible, cycle]);
}
