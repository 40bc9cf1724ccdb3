import type { UserInfo } from '../api';

export interface SessionState {
  /** The access token in use; "" when none. */
  token: string;
  isLoggedIn: boolean;
  /** True until the page's first session check has ended. */
  isChecking: boolean;
  userInfo: UserInfo | null;
}

export const checkingState: SessionState = { token: '', isLoggedIn: false, isChecking: true, userInfo: null };
export const signedOutState: SessionState = { token: '', isLoggedIn: false, isChecking: false, userInfo: null };

export const signedInState = (token: string, userInfo: UserInfo | null = null): SessionState => ({
  token,
  isLoggedIn: true,
  isChecking: false,
  userInfo,
});

let state: SessionState = checkingState;
const listeners = new Set<() => void>();

/** The page's one session state; every change replaces the whole value. */
export const sessionStore = {
  get: (): SessionState => state,
  set(next: SessionState): void {
    state = next;
    for (const listener of [...listeners]) listener();
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
};
