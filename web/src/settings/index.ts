// Public surface of this feature; other features import only from here.
export { useSettings, SHORTCUT_TAKEN } from './useSettings';
export type { UseSettings, ShortcutErrors } from './useSettings';
export { formatOptions } from './formatOptions';
export { acceleratorFromEvent, formatAccelerator, keyLabel, defaultShortcuts } from './hotkeys';
export type { ShortcutMap } from './hotkeys';
export { loadSettings, loadDownloadDir, defaultSettings, SETTINGS_FILE } from './storedSettings';
export type { StoredSettings } from './storedSettings';
export { SettingsOverlay, preloadSettingsOverlay } from './lazySettingsOverlay';
