// Public surface of this feature; other features import only from here.
export * from './server';
export { apiBaseUrl, apiFetch, getToken, saveTokens, clearTokens, getDeviceId } from './stub';
export type { ApiEnvelope } from './stub';
