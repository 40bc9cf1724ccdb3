// Public surface of this feature; other features import only from here.
export { useSession } from './useSession';
export { checkSession, clearAuth, handleLoginSuccess, updateAuthUser, validateToken } from './session';
export type { Validation } from './session';
export { sessionStore } from './sessionStore';
export type { SessionState } from './sessionStore';
