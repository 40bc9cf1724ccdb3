// Public surface of this feature; other features import only from here.
// The main panel's page loads this index lazily, so the view and everything it
// pulls in stay a chunk of their own with their own style sheet.
export { FloatNotify } from './FloatNotify';
export { POSITION_KEY, parseSavedPosition, isUsableOn } from './savedPosition';
export type { SavedPosition } from './savedPosition';
