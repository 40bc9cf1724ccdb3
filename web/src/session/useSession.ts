import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { checkSession, clearAuth, handleLoginSuccess, startAuthListener, updateAuthUser } from './session';
import { sessionStore } from './sessionStore';

/** The page's session and its actions; the first mount starts the window sync and the session check. */
export function useSession() {
  const state = useSyncExternalStore(sessionStore.subscribe, sessionStore.get);
  useEffect(() => {
    startAuthListener();
    void checkSession();
  }, []);
  return useMemo(() => ({ ...state, clearAuth, handleLoginSuccess, updateAuthUser }), [state]);
}
