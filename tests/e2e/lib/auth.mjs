// Signed-in sessions for tests: the stand-in issues a known pair, the page's
// own store service keeps it (the tokens go to the keychain, as a sign-in's do).
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { emit, invoke } from './ipc.mjs';
import { setSwitches } from './standin.mjs';

/** Makes the stand-in accept a fresh random pair and answers it: {token, refreshToken}. */
export async function issueSession() {
  const pair = {
    token: `e2e-access-${randomBytes(12).toString('hex')}`,
    refreshToken: `e2e-refresh-${randomBytes(12).toString('hex')}`,
  };
  await setSwitches({ authToken: pair.token, authRefreshToken: pair.refreshToken, authTokenExpired: false });
  return pair;
}

/** The pair the stand-in accepts now (after a refresh, the one it issued). */
export async function serverSession() {
  const { switches } = await setSwitches({});
  return { token: switches.authToken, refreshToken: switches.authRefreshToken };
}

async function ok(call) {
  const result = await call;
  if (!result.ok) throw new Error(`store call failed: ${JSON.stringify(result.error)}`);
  return result.value;
}

/** Stores `pair` in "auth.json" through the store service of the page `driver` is on. */
export async function storeSession(driver, { token, refreshToken }) {
  const path = 'auth.json';
  await ok(invoke(driver, 'store.load', { path }));
  await ok(invoke(driver, 'store.set', { path, key: 'token', value: token }));
  await ok(invoke(driver, 'store.set', { path, key: 'refresh_token', value: refreshToken }));
  await ok(invoke(driver, 'store.save', { path }));
}

/** The pair "auth.json" holds as the page sees it (null entries when absent). */
export async function storedSession(driver) {
  const path = 'auth.json';
  await ok(invoke(driver, 'store.load', { path }));
  const [token, hasToken] = await ok(invoke(driver, 'store.get', { path, key: 'token' }));
  const [refreshToken, hasRefresh] = await ok(invoke(driver, 'store.get', { path, key: 'refresh_token' }));
  return { token: hasToken ? token : null, refreshToken: hasRefresh ? refreshToken : null };
}

/** The program's keychain entry `account` in the session's keyring, or null when there is none. */
export function secretLookup(session, account) {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', 'com.norvu.desktop', 'account', account], {
      env: session.env,
      encoding: 'utf8',
    });
  } catch {
    return null;
  }
}

/**
 * Signs in as the login overlay leaves it: the stand-in issues a fresh pair,
 * the page `driver` is on stores it, and (unless `announce` is false) every
 * window is told. Answers the pair.
 */
export async function signIn(driver, { announce = true } = {}) {
  const pair = await issueSession();
  await storeSession(driver, pair);
  if (announce) await emit(driver, 'auth-changed', { token: pair.token });
  return pair;
}
