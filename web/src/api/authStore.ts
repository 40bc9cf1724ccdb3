import { lazyStore } from '../platform';

// "auth.json": the installation's device id in the file; the session pair
// (`token`, `refresh_token`) the store service keeps in the system keychain.
const AUTH_FILE = 'auth.json';
const TOKEN_KEY = 'token';
const REFRESH_KEY = 'refresh_token';

/** The page's one handle on "auth.json". */
export const authStore = lazyStore(AUTH_FILE);

async function readText(key: string): Promise<string | null> {
  const value = await (await authStore()).get<unknown>(key);
  return typeof value === 'string' ? value : null;
}

/** The stored access token, or null. Rejects when the store fails. */
export function getToken(): Promise<string | null> {
  return readText(TOKEN_KEY);
}

/** The stored refresh token, or null. Rejects when the store fails. */
export function getRefreshToken(): Promise<string | null> {
  return readText(REFRESH_KEY);
}

export async function saveTokens(token: string, refreshToken: string): Promise<void> {
  const store = await authStore();
  await store.set(TOKEN_KEY, token);
  await store.set(REFRESH_KEY, refreshToken);
  await store.save();
}

export async function clearTokens(): Promise<void> {
  const store = await authStore();
  await store.delete(TOKEN_KEY);
  await store.delete(REFRESH_KEY);
  await store.save();
}
