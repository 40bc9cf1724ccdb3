import { useEffect } from 'react';
import { emit, mark } from '../platform';

// Told once per page: the main panel waits for the first card only.
let firstCardTold = false;

/**
 * Marks "float-notify-shown" once the card of a cycle is on screen (the
 * second animation frame runs after the first paint), for the reminder's
 * latency measurement; the first card is also told to the other windows (the
 * main panel holds its heaviest loading back until then). `cycle` changes
 * with every new cycle.
 */
export function useShownMark(visible: boolean, cycle: number): void {
  useEffect(() => {
    if (!visible) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        mark('float-notify-shown');
        if (firstCardTold) return;
        firstCardTold = true;
        emit('float-notify-shown', null).catch(() => {});
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [visible, cycle]);
}
