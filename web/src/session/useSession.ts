// Minimal stand-in until the session store lands: one state per page, shared through "auth-changed".
import { useEffect, useSyncExternalStore } from 'react';
import { clearTokens, getToken, saveTokens } from '../api';
import { emit, listen } from '../platform';

export interface UserInfo {
  id?: number | string;
  username?: string;
  phone?: string;
  avatar?: string;
}

interface SessionState {
  token: string;
  isLoggedIn: boolean;
  isChecking: boolean;
  userInfo: UserInfo | null;
}

let state: SessionState = { token: '', isLoggedIn: false, isChecking: true, userInfo: null };
const subscribers = new Set<() => void>();
const set = (next: SessionState) => {
  state = next;
  for (const s of subscribers) s();
};
let started = false;

function start() {
  if (started) return;
  started = true;
  void listen('auth-changed', (p) => {
    const token = p?.token ?? '';
    if (token && !(state.isLoggedIn && state.token === token)) set({ ...state, token, isLoggedIn: true, isChecking: false, userInfo: null });
    if (!token && (state.isLoggedIn || state.token)) set({ ...state, token: '', isLoggedIn: false, userInfo: null });
  }).catch(() => {});
  getToken().then(
    (token) => set({ token: token ?? '', isLoggedIn: !!token, isChecking: false, userInfo: null }),
    () => set({ ...state, isChecking: false }),
  );
}

async function handleLoginSuccess(token: string, refreshToken: string) {
  await saveTokens(token, refreshToken);
  set({ token, isLoggedIn: true, isChecking: false, userInfo: null });
  void emit('auth-changed', { token }).catch(() => {});
}

async function clearAuth() {
  await clearTokens();
  set({ token: '', isLoggedIn: false, isChecking: false, userInfo: null });
  void emit('auth-changed', { token: '' }).catch(() => {});
}

function updateAuthUser(fields: Partial<UserInfo>) {
  if (state.isLoggedIn) set({ ...state, userInfo: { ...(state.userInfo ?? {}), ...fields } });
}

export function useSession() {
  const s = useSyncExternalStore(
    (cb) => (subscribers.add(cb), () => void subscribers.delete(cb)),
    () => state,
  );
  useEffect(start, []);
  return { ...s, handleLoginSuccess, clearAuth, updateAuthUser };
}
