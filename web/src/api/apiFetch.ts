import { SITE_ORIGIN } from '../lib';
import { fetch, type FetchInit, type HttpResponse } from '../platform';
import { getRefreshToken, saveTokens } from './authStore';
import { getDeviceId } from './deviceId';
import { readTokenPair } from './readTokenPair';
import { paths, type RefreshTokenRequest, type TokenPair } from './server';

/** The product site's origin: every API path lies under it. */
export const apiBaseUrl: string = SITE_ORIGIN;

/** Called when the server refuses the token and no refresh can help (the session's sign-out). */
export type OnUnauthorized = () => unknown;

type Outcome = { pair: TokenPair } | { refused: true };

interface Renewal {
  outcome: Promise<Outcome>;
  /** onUnauthorized callbacks already called for this renewal: a sign-out happens once. */
  notified: Set<OnUnauthorized>;
}

// Requests refused at the same time wait for one renewal instead of each
// spending the refresh token.
let running: Renewal | null = null;
// A request sent with the old token whose 401 lands after the renewal ended
// takes the new token instead of renewing once more.
let lastRenewal: { refused: string; pair: TokenPair } | null = null;

const refreshListeners = new Set<(pair: TokenPair) => void>();

/** Tells `listener` about every refreshed pair once it is stored; answers the unsubscribe. */
export function onTokensRefreshed(listener: (pair: TokenPair) => void): () => void {
  refreshListeners.add(listener);
  return () => void refreshListeners.delete(listener);
}

function isMultipart(body: FetchInit['body']): boolean {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

function requestHeaders(init: FetchInit, token: string): Headers {
  const headers = new Headers();
  // A multipart body gets its type (with the boundary) from the HTTP layer.
  if (!isMultipart(init.body)) headers.set('Content-Type', 'application/json');
  new Headers(init.headers as HeadersInit | undefined).forEach((value, name) => headers.set(name, value));
  if (token) headers.set('Authorization', `Bearer ${token}`);
  return headers;
}

function send(path: string, init: FetchInit, token: string): Promise<HttpResponse> {
  return fetch(apiBaseUrl + path, { ...init, headers: requestHeaders(init, token) });
}

async function renew(refusedToken: string): Promise<Outcome> {
  const refreshToken = await getRefreshToken();
  if (!refreshToken) return { refused: true };
  const deviceId = await getDeviceId();
  const body: RefreshTokenRequest = { token: refusedToken, refreshToken, deviceId };
  const answer = await fetch(apiBaseUrl + paths.refreshToken, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  // A failing server says nothing about the pair: signing out for it would lose a good session.
  if (answer.status >= 500) throw new Error(`the token refresh failed with status ${answer.status}`);
  if (!answer.ok) return { refused: true };
  let parsed: unknown;
  try {
    parsed = await answer.json();
  } catch {
    // The parser's message may quote the body, and the body may hold tokens.
    throw new Error('the token refresh answer is not JSON');
  }
  const pair = readTokenPair(parsed);
  if (!pair) return { refused: true };
  await saveTokens(pair.token, pair.refreshToken);
  lastRenewal = { refused: refusedToken, pair };
  for (const listener of [...refreshListeners]) {
    try {
      listener(pair);
    } catch {
      // A listener's fault is not the request's.
    }
  }
  return { pair };
}

function joinRenewal(refusedToken: string): Renewal {
  if (running) return running;
  const renewal: Renewal = { outcome: renew(refusedToken), notified: new Set() };
  running = renewal;
  const done = () => {
    if (running === renewal) running = null;
  };
  renewal.outcome.then(done, done);
  return renewal;
}

function signOut(renewal: Renewal | null, onUnauthorized: OnUnauthorized): void {
  if (renewal) {
    if (renewal.notified.has(onUnauthorized)) return;
    renewal.notified.add(onUnauthorized);
  }
  // Not awaited: the caller gets its answer at once, and a failing sign-out is not the request's failure.
  Promise.resolve()
    .then(onUnauthorized)
    .catch(() => {});
}

/**
 * Sends an API request with the JSON content type and the bearer `token`.
 * On 401 the token pair is renewed once and the request repeated once with
 * the new token; when no renewal is possible `onUnauthorized` is called and
 * the 401 comes back. Rejects when a request cannot be sent, the refresh
 * answer is unreadable or the refresh meets a server error (5xx); never on
 * the status of the request itself.
 */
export async function apiFetch(
  path: string,
  init: FetchInit = {},
  token = '',
  onUnauthorized: OnUnauthorized = () => {},
): Promise<HttpResponse> {
  const first = await send(path, init, token);
  if (first.status !== 401) return first;
  if (token && lastRenewal?.refused === token && !running) {
    return send(path, init, lastRenewal.pair.token);
  }
  const renewal = joinRenewal(token);
  const outcome = await renewal.outcome;
  if ('refused' in outcome) {
    signOut(renewal, onUnauthorized);
    return first;
  }
  return send(path, init, outcome.pair.token);
}
