import { FORMAT_KEYS, isFormatKey, lazyStore, type FormatKey } from '../platform';
import { defaultShortcuts, type ShortcutMap } from './hotkeys';

/** The keys of "settings.json". */
export interface StoredSettings {
  clipboardListening: boolean;
  floatNotify: boolean;
  autostart: boolean;
  minimizeToTray: boolean;
  showQuickOptions: boolean;
  downloadDir: string | null;
  quickFormat: FormatKey;
  shortcuts: ShortcutMap;
}

export const SETTINGS_FILE = 'settings.json';

export const defaultSettings: Readonly<StoredSettings> = Object.freeze({
  clipboardListening: true,
  floatNotify: true,
  autostart: false,
  minimizeToTray: true,
  showQuickOptions: false,
  downloadDir: null,
  quickFormat: 'word',
  shortcuts: defaultShortcuts,
});

const KEYS = Object.keys(defaultSettings) as (keyof StoredSettings)[];

/** The page's settings store. */
export const settingsStore = lazyStore(SETTINGS_FILE);

/** For tests: forget the opened store. */
export function resetSettingsStoreForTests(): void {
  settingsStore.forget();
}

/** A folder with non-blank content, kept as given; anything else is null. */
export function folderOrNull(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

function flag(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

// The stored map laid over the defaults; an entry of the wrong type keeps its
// default, so one bad value never costs the other hotkeys.
function shortcutsFrom(value: unknown): ShortcutMap {
  const map: ShortcutMap = { ...defaultShortcuts };
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return map;
  const stored = value as Record<string, unknown>;
  for (const format of FORMAT_KEYS) {
    const accelerator = stored[format];
    if (typeof accelerator === 'string') map[format] = accelerator;
  }
  return map;
}

/** The stored download folder, null when none is set. Rejects when the store fails. */
export async function loadDownloadDir(): Promise<string | null> {
  const store = await settingsStore();
  return folderOrNull(await store.get<unknown>('downloadDir'));
}

/**
 * Reads the settings, each key on its own: a missing value or one of the
 * wrong type takes its default, and nothing is written back.
 */
export async function loadSettings(): Promise<StoredSettings> {
  const store = await settingsStore();
  const values = await Promise.all(KEYS.map((key) => store.get<unknown>(key)));
  const raw = Object.fromEntries(KEYS.map((key, i) => [key, values[i]])) as Record<keyof StoredSettings, unknown>;
  return {
    clipboardListening: flag(raw.clipboardListening, defaultSettings.clipboardListening),
    floatNotify: flag(raw.floatNotify, defaultSettings.floatNotify),
    autostart: flag(raw.autostart, defaultSettings.autostart),
    minimizeToTray: flag(raw.minimizeToTray, defaultSettings.minimizeToTray),
    showQuickOptions: flag(raw.showQuickOptions, defaultSettings.showQuickOptions),
    downloadDir: folderOrNull(raw.downloadDir),
    quickFormat: isFormatKey(raw.quickFormat) ? raw.quickFormat : defaultSettings.quickFormat,
    shortcuts: shortcutsFrom(raw.shortcuts),
  };
}

/** Stores one key and saves the file. */
export async function storeSetting<K extends keyof StoredSettings>(key: K, value: StoredSettings[K]): Promise<void> {
  const store = await settingsStore();
  await store.set(key, value);
  await store.save();
}
