import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';

const TICK_MS = 1000;
const RESULT_HIDE_MS = 4000;

/**
 * The timer that hides the card a while after a saved file is shown: `start`
 * (again) with what hides it, `cancel` to hold it. Cancelled when the page goes.
 */
export function useResultTimer() {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => cancel, [cancel]);

  const start = useCallback(
    (hide: () => Promise<void>) => {
      cancel();
      timer.current = setTimeout(() => {
        timer.current = null;
        void hide();
      }, RESULT_HIDE_MS);
    },
    [cancel],
  );

  return { start, cancel };
}

/**
 * The countdown: a fresh second after every tick while `counting`; at zero
 * `expire` is called (through its latest value) instead of another tick.
 */
export function useCountdown(counting: boolean, secondsLeft: number, tick: () => void, expire: () => void): void {
  const latest = useRef({ tick, expire });
  useLayoutEffect(() => {
    latest.current = { tick, expire };
  });
  useEffect(() => {
    if (!counting) return;
    if (secondsLeft <= 0) {
      latest.current.expire();
      return;
    }
    const timer = setTimeout(() => latest.current.tick(), TICK_MS);
    return () => clearTimeout(timer);
  }, [counting, secondsLeft]);
}
