import { useCallback, useEffect, useRef, useState } from 'react';
import { emit, invoke, isFormatKey, mark, useNativeEvent, type FormatKey, type ShortcutBinding } from '../platform';
import { defaultShortcuts, type ShortcutMap } from './hotkeys';
import { defaultSettings, folderOrNull, loadSettings, storeSetting, type StoredSettings } from './storedSettings';

/** Shown beside a hotkey the system refused; the native reason is not shown. */
export const SHORTCUT_TAKEN = '该组合已被其他应用占用';

export type ShortcutErrors = Partial<Record<FormatKey, string>>;

export interface UseSettings {
  settings: StoredSettings;
  defaultDownloadDir: string | null;
  loading: boolean;
  shortcutErrors: ShortcutErrors;
  setClipboardListening(value: boolean): void;
  setFloatNotify(value: boolean): void;
  setMinimizeToTray(value: boolean): void;
  setShowQuickOptions(value: boolean): Promise<void>;
  setAutostart(value: boolean): Promise<void>;
  setDownloadDir(value: string | null): Promise<void>;
  setQuickFormat(value: FormatKey): Promise<void>;
  setShortcut(format: FormatKey, accelerator: string): Promise<void>;
  resetShortcuts(): Promise<void>;
}

type Flag = 'clipboardListening' | 'floatNotify' | 'minimizeToTray';

const ignore = () => {};

function flagsOf(s: StoredSettings) {
  return { clipboardListening: s.clipboardListening, floatNotify: s.floatNotify, minimizeToTray: s.minimizeToTray };
}

function bindingsOf(shortcuts: ShortcutMap): ShortcutBinding[] {
  return (Object.entries(shortcuts) as [FormatKey, string][])
    .filter(([, accelerator]) => accelerator !== '')
    .map(([format, accelerator]) => ({ format, accelerator }));
}

/**
 * The user's settings for one component: loaded from "settings.json" with the
 * native start-at-login state, pushed to the native side on mount, and one
 * setter per setting that stores the change at once and tells whoever acts on it.
 */
export function useSettings(): UseSettings {
  const [settings, setSettingsState] = useState<StoredSettings>(defaultSettings);
  const [defaultDownloadDir, setDefaultDownloadDir] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [shortcutErrors, setShortcutErrors] = useState<ShortcutErrors>({});
  // The setters work on the latest copy, not on the one of their render.
  const current = useRef<StoredSettings>(defaultSettings);
  const mounted = useRef(false);

  const update = useCallback((next: StoredSettings) => {
    current.current = next;
    setSettingsState(next);
  }, []);

  const pushShortcuts = useCallback(async (shortcuts: ShortcutMap) => {
    let results;
    try {
      results = await invoke('apply_convert_shortcuts', { bindings: bindingsOf(shortcuts) });
    } catch {
      return; // The errors shown stay as they were.
    }
    const errors: ShortcutErrors = {};
    for (const result of Array.isArray(results) ? results : []) {
      if (result && result.ok === false && isFormatKey(result.format)) errors[result.format] = SHORTCUT_TAKEN;
    }
    if (mounted.current) setShortcutErrors(errors);
  }, []);

  useEffect(() => {
    mounted.current = true;
    let live = true;
    void (async () => {
      try {
        const [loaded, autostart, folder] = await Promise.all([
          loadSettings(),
          invoke('is_autostart_enabled').then(
            (on) => (typeof on === 'boolean' ? on : null),
            () => null,
          ),
          invoke('get_default_download_dir').then(
            (dir) => (typeof dir === 'string' ? dir.trim() || null : null),
            () => null,
          ),
        ]);
        const next = { ...loaded, autostart: autostart ?? loaded.autostart };
        if (live) {
          update(next);
          setDefaultDownloadDir(folder);
        }
        // The native copies are refreshed even when the component has gone meanwhile.
        await invoke('set_app_settings', { settings: flagsOf(next) });
        await pushShortcuts(next.shortcuts);
        mark('settings-pushed');
      } catch {
        // The page shows what it has; a failed flag push skips the hotkeys.
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
      mounted.current = false;
    };
  }, [update, pushShortcuts]);

  useNativeEvent('app-settings-changed', (payload) => {
    if (typeof payload !== 'object' || payload === null) return;
    let next = current.current;
    if ('downloadDir' in payload) {
      const dir = folderOrNull(payload.downloadDir);
      if (dir !== next.downloadDir) next = { ...next, downloadDir: dir };
    }
    if ('quickFormat' in payload && isFormatKey(payload.quickFormat) && payload.quickFormat !== next.quickFormat) {
      next = { ...next, quickFormat: payload.quickFormat };
    }
    // Its own echo matches already and changes nothing.
    if (next !== current.current) update(next);
  });

  const setFlag = useCallback(
    (key: Flag, value: boolean) => {
      const next = { ...current.current, [key]: value };
      update(next);
      void storeSetting(key, value).catch(ignore);
      void invoke('set_app_settings', { settings: flagsOf(next) }).catch(ignore);
    },
    [update],
  );

  const setClipboardListening = useCallback((v: boolean) => setFlag('clipboardListening', v), [setFlag]);
  const setFloatNotify = useCallback((v: boolean) => setFlag('floatNotify', v), [setFlag]);
  const setMinimizeToTray = useCallback((v: boolean) => setFlag('minimizeToTray', v), [setFlag]);

  const setShowQuickOptions = useCallback(
    async (enabled: boolean) => {
      update({ ...current.current, showQuickOptions: enabled });
      await storeSetting('showQuickOptions', enabled);
      await emit('quick-options-setting-changed', { enabled }).catch(ignore);
    },
    [update],
  );

  const setAutostart = useCallback(
    async (enabled: boolean) => {
      update({ ...current.current, autostart: enabled });
      // Stored only once the system has taken it; a failure goes to the caller.
      await invoke('set_autostart_enabled', { enabled });
      await storeSetting('autostart', enabled);
    },
    [update],
  );

  const setDownloadDir = useCallback(
    async (value: string | null) => {
      const downloadDir = folderOrNull(value);
      update({ ...current.current, downloadDir });
      await storeSetting('downloadDir', downloadDir);
      await emit('app-settings-changed', { downloadDir }).catch(ignore);
    },
    [update],
  );

  const setQuickFormat = useCallback(
    async (quickFormat: FormatKey) => {
      update({ ...current.current, quickFormat });
      await storeSetting('quickFormat', quickFormat);
      await emit('app-settings-changed', { quickFormat }).catch(ignore);
    },
    [update],
  );

  const applyShortcuts = useCallback(
    async (shortcuts: ShortcutMap) => {
      update({ ...current.current, shortcuts });
      // The hotkeys follow the change even when the file could not be written.
      await storeSetting('shortcuts', shortcuts).catch(ignore);
      await pushShortcuts(shortcuts);
    },
    [update, pushShortcuts],
  );

  const setShortcut = useCallback(
    (format: FormatKey, accelerator: string) => {
      const shortcuts = { ...current.current.shortcuts };
      if (accelerator !== '') {
        for (const other of Object.keys(shortcuts) as FormatKey[]) {
          if (other !== format && shortcuts[other] === accelerator) shortcuts[other] = '';
        }
      }
      shortcuts[format] = accelerator;
      return applyShortcuts(shortcuts);
    },
    [applyShortcuts],
  );

  const resetShortcuts = useCallback(() => applyShortcuts({ ...defaultShortcuts }), [applyShortcuts]);

  return {
    settings,
    defaultDownloadDir,
    loading,
    shortcutErrors,
    setClipboardListening,
    setFloatNotify,
    setMinimizeToTray,
    setShowQuickOptions,
    setAutostart,
    setDownloadDir,
    setQuickFormat,
    setShortcut,
    resetShortcuts,
  };
}
