import { useEffect, useRef, useState } from 'react';
import { useOverlay } from '../frame';
import { useSession } from '../session';
import { fetchLoginToken } from './fetchLoginToken';

export interface SessionGate {
  /** The session's first check still runs. */
  checking: boolean;
  /** No login token came back: the overlay shows its failure text. */
  failed: boolean;
  /** The page address with a fresh login token, once there is one. */
  url: string | null;
}

/**
 * Opens a page that needs a session: sends the user to the login overlay when
 * signed out, else fetches a fresh login token and builds the page address
 * with `buildUrl`. Runs again when the session or `key` changes.
 */
export function useSessionGate(buildUrl: (loginToken: string) => string, key?: unknown): SessionGate {
  const { token, isLoggedIn, isChecking, clearAuth } = useSession();
  const { open } = useOverlay();
  const [gate, setGate] = useState<SessionGate>({ checking: isChecking, failed: false, url: null });
  const latest = useRef({ buildUrl, clearAuth });
  latest.current = { buildUrl, clearAuth };

  useEffect(() => {
    if (isChecking) {
      setGate({ checking: true, failed: false, url: null });
      return;
    }
    if (!isLoggedIn || !token) {
      open('login');
      return;
    }
    let live = true;
    setGate({ checking: false, failed: false, url: null });
    // A request that cannot be made at all counts as no token: the failure
    // text is better than a loading line that never ends.
    fetchLoginToken(token, latest.current.clearAuth)
      .catch(() => null)
      .then((loginToken) => {
        if (!live) return;
        if (loginToken === null) setGate({ checking: false, failed: true, url: null });
        else setGate({ checking: false, failed: false, url: latest.current.buildUrl(loginToken) });
      });
    return () => {
      live = false;
    };
  }, [token, isLoggedIn, isChecking, key, open]);

  return gate;
}
