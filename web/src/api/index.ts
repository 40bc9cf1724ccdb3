// Public surface of this feature; other features import only from here.
export { apiBaseUrl, apiFetch, onTokensRefreshed } from './apiFetch';
export type { OnUnauthorized } from './apiFetch';
export { getToken, getRefreshToken, saveTokens, clearTokens } from './authStore';
export { getDeviceId, makeDeviceId, makeUniqueId } from './deviceId';
export { readTokenPair } from './readTokenPair';
export { paths } from './server';
// The server's request and answer types, all of them.
export type * from './server';
