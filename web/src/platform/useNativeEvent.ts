import { useEffect, useLayoutEffect, useRef } from 'react';
import type { EventMap, EventName } from './contract';
import { listen } from './ipc';

/**
 * Listens to one event for the component's life. The latest handler is
 * called, so callers need not memoise it; an unmount before the subscription
 * is in place still unsubscribes.
 */
export function useNativeEvent<E extends EventName>(event: E, handler: (payload: EventMap[E]) => void): void {
  const latest = useRef(handler);
  // Taken over at commit, before any event can reach the new handler's view.
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    listen(event, (payload) => latest.current(payload)).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      () => {},
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}
