// Public surface of this feature; other features import only from here.
export { useSession } from './useSession';
export type { UserInfo } from './useSession';
