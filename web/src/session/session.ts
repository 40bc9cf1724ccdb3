import {
  apiFetch,
  clearTokens,
  getToken,
  onTokensRefreshed,
  paths,
  saveTokens,
  type UserInfo,
} from '../api';
import { emit, listen } from '../platform';
import { setTrackingUserId, trackEvent } from '../tracking';
import { sessionStore, signedInState, signedOutState, type SessionState } from './sessionStore';

export type Validation =
  | { valid: true; profile: UserInfo | null }
  /** `status`: the server's answer; absent when it could not be reached. */
  | { valid: false; status?: number };

function announce(token: string): void {
  emit('auth-changed', { token }).catch(() => {});
}

function profileOf(body: unknown): UserInfo | null {
  if (typeof body !== 'object' || body === null) return null;
  const data = (body as { data?: unknown }).data;
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
  const { id, username, phone, avatar } = data as UserInfo;
  return { id, username, phone, avatar };
}

/** Asks the server for the profile with `token`; the HTTP status alone decides validity. */
export async function validateToken(token: string): Promise<Validation> {
  if (!token) return { valid: false };
  let response;
  try {
    response = await apiFetch(paths.userInfo, { method: 'GET' }, token, clearAuth);
  } catch {
    return { valid: false };
  }
  if (!response.ok) return { valid: false, status: response.status };
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    return { valid: true, profile: null };
  }
  const profile = profileOf(body);
  const id = Number(profile?.id);
  if (Number.isFinite(id) && id > 0) setTrackingUserId(id);
  return { valid: true, profile };
}

let check: Promise<void> | null = null;
let checkRunning = false;
// What happened to the state while the first check was running, so the check can tell what it missed.
let changesDuringCheck = 0;
let refreshedDuringCheck: string | null = null;

// Every change but the check's own outcome.
function changeState(next: SessionState): void {
  if (checkRunning) changesDuringCheck++;
  sessionStore.set(next);
}

// Drops answers for a token no longer in use.
async function loadProfile(token: string): Promise<void> {
  const result = await validateToken(token);
  const now = sessionStore.get();
  if (result.valid && now.isLoggedIn && now.token === token) sessionStore.set({ ...now, userInfo: result.profile });
}

async function runCheck(): Promise<void> {
  let token: string | null;
  try {
    token = await getToken();
  } catch {
    // An unreadable store: no session to offer (the stored pair is left alone).
    token = null;
  }
  if (!token) {
    finishCheck(signedOutState);
    return;
  }
  const result = await validateToken(token);
  if (result.valid) {
    finishCheck(signedInState(refreshedDuringCheck ?? token, result.profile));
  } else if (result.status === 401 || result.status === 403) {
    // The server refused the token and the renewal could not help.
    // (When the session changed meanwhile, the store already holds the newer state.)
    if (changesDuringCheck === 0) await clearTokens().catch(() => {});
    finishCheck(signedOutState);
  } else {
    // A server hiccup or no network: keep the pair and the user signed in with
    // it; the first request the server refuses signs out.
    finishCheck(signedInState(refreshedDuringCheck ?? token));
  }
}

function finishCheck(outcome: SessionState): void {
  // A sign-in or sign-out during the check is newer than what the check found.
  if (changesDuringCheck > 0) sessionStore.set({ ...sessionStore.get(), isChecking: false });
  else sessionStore.set(outcome);
}

/** The page's first session check; calls during it join it, later calls return at once. */
export function checkSession(): Promise<void> {
  if (!sessionStore.get().isChecking) return Promise.resolve();
  if (!check) {
    checkRunning = true;
    changesDuringCheck = 0;
    refreshedDuringCheck = null;
    check = runCheck().finally(() => {
      checkRunning = false;
      if (sessionStore.get().isChecking) sessionStore.set({ ...sessionStore.get(), isChecking: false });
    });
  }
  return check;
}

export async function handleLoginSuccess(token: string, refreshToken: string): Promise<void> {
  await saveTokens(token, refreshToken);
  changeState(signedInState(token));
  announce(token);
  trackEvent('desktop_login');
  void loadProfile(token);
}

/** Signs out in this page and every window. The page is signed out even when the store fails (that failure is rethrown). */
export async function clearAuth(): Promise<void> {
  let failure: unknown = null;
  try {
    await clearTokens();
  } catch (error) {
    failure = error;
  }
  setTrackingUserId(0);
  changeState(signedOutState);
  announce('');
  if (failure !== null) throw failure;
}

export function updateAuthUser(fields: Partial<UserInfo>): void {
  const now = sessionStore.get();
  if (!now.isLoggedIn) return;
  changeState({ ...now, userInfo: { ...(now.userInfo ?? {}), ...fields } });
}

function onAuthChanged(payload: unknown): void {
  const raw = (payload as { token?: unknown } | null | undefined)?.token;
  const token = typeof raw === 'string' ? raw : '';
  const now = sessionStore.get();
  if (token) {
    if (now.isLoggedIn && now.token === token) return;
    // The echo of this page's own renewal during its first check: the check settles it.
    if (checkRunning && token === refreshedDuringCheck) return;
    changeState(signedInState(token));
    void loadProfile(token);
    return;
  }
  if (!now.isLoggedIn && now.token === '') return;
  setTrackingUserId(0);
  changeState(signedOutState);
}

let listening = false;

/** Starts the page's one "auth-changed" listener (it never touches the token store). */
export function startAuthListener(): void {
  if (listening) return;
  listening = true;
  try {
    listen('auth-changed', onAuthChanged).catch(() => {});
  } catch {
    // Without the listener this window follows the others at its next check.
  }
}

// A renewed pair is the session's token from now on, here and, through the event, in every window.
onTokensRefreshed(({ token }) => {
  const now = sessionStore.get();
  if (checkRunning && !now.isLoggedIn) refreshedDuringCheck = token;
  else if (now.isLoggedIn) changeState({ ...now, token });
  announce(token);
});

