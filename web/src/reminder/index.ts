// Public surface of this feature; other features import only from here.
// The view itself is loaded lazily from './FloatNotify' so it stays a chunk of its own.
export { POSITION_KEY, parseSavedPosition, isUsableOn } from './savedPosition';
export type { SavedPosition } from './savedPosition';
