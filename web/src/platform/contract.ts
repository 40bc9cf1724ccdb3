// The typed contract between the page and the native side: every command with
// its arguments and result, every event with its payload. Feature modules name
// commands and events only through these maps, so a typo fails to compile.

/** A conversion format: the unit of conversion requests, hotkeys and quick options. */
export type FormatKey = 'word' | 'pdf' | 'image' | 'excel' | 'md';
export const FORMAT_KEYS: readonly FormatKey[] = ['word', 'pdf', 'image', 'excel', 'md'];

export function isFormatKey(value: unknown): value is FormatKey {
  return typeof value === 'string' && (FORMAT_KEYS as readonly string[]).includes(value);
}

/** A detection of the clipboard watcher. */
export interface ClipboardPayload {
  content: string;
  kind: 'link' | 'markdown';
}

/** The three flags the native side keeps (all true until a page pushes its own). */
export interface AppSettings {
  clipboardListening: boolean;
  floatNotify: boolean;
  minimizeToTray: boolean;
}

export interface ShortcutBinding {
  format: FormatKey;
  accelerator: string;
}

export interface ShortcutResult {
  format: FormatKey;
  accelerator: string;
  ok: boolean;
  error: string | null;
}

/** The answer of `save_downloaded_file` and `http.fetch_save_body`. */
export interface SavedFile {
  fileName: string;
  path: string;
}

type NoArgs = Record<string, never> | undefined;

/** The 19 native commands: arguments (camelCase keys) and result. */
export interface CommandMap {
  open_path: { args: { path: string }; result: null };
  reveal_path: { args: { path: string }; result: null };
  install_update: { args: NoArgs; result: null };
  get_app_version: { args: NoArgs; result: string };
  set_app_settings: { args: { settings: AppSettings }; result: null };
  set_ai_share_hosts: { args: { hosts: string[] }; result: null };
  open_convert_panel: { args: { autoParseLink?: boolean | null } | undefined; result: null };
  hide_convert_panel: { args: NoArgs; result: null };
  get_pending_update: { args: NoArgs; result: string | null };
  read_clipboard_text: { args: NoArgs; result: string | null };
  select_download_dir: { args: { currentDir?: string | null } | undefined; result: string | null };
  get_latest_clipboard: { args: NoArgs; result: ClipboardPayload | null };
  save_downloaded_file: {
    // Hand the bytes over as a Uint8Array: it crosses as a raw body, not JSON.
    args: { fileName: string; bytes: Uint8Array; downloadDir?: string | null };
    result: SavedFile;
  };
  is_autostart_enabled: { args: NoArgs; result: boolean };
  set_autostart_enabled: { args: { enabled: boolean }; result: null };
  apply_convert_shortcuts: { args: { bindings: ShortcutBinding[] }; result: ShortcutResult[] };
  get_default_download_dir: { args: NoArgs; result: string };
  set_float_notify_expanded: { args: { expanded: boolean; preservePosition?: boolean | null }; result: null };
  restore_float_notify_position: { args: { x: number; y: number }; result: null };
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K]['args'];
export type CommandResult<K extends CommandName> = CommandMap[K]['result'];

/** Native events and page-to-page events, with their payloads. */
export interface EventMap {
  // From the native side.
  'clipboard-detected': ClipboardPayload;
  'auto-parse-link': null;
  'update-available': string;
  'convert-shortcut': FormatKey;
  // This page's own window has moved: its outer top-left corner, physical pixels.
  'window-moved': { x: number; y: number };
  // Between the windows (the sender hears its own echo).
  'auth-changed': { token: string };
  'app-settings-changed': { downloadDir: string | null } | { quickFormat: FormatKey };
  'quick-options-setting-changed': { enabled: boolean };
  // The reminder's page has put its first card on screen.
  'float-notify-shown': null;
}

export type EventName = keyof EventMap;

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

/** What `http.fetch_send` answers once the response's head is in. */
export interface FetchMeta {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

type StoreFile = { path: string };
type StoreKey = { path: string; key: string };

// The operations on one window, by label; their names go after "window.".
export interface WindowOperations {
  outer_position: { args: object; result: PhysicalPosition };
  outer_size: { args: object; result: PhysicalSize };
  inner_size: { args: object; result: PhysicalSize };
  scale_factor: { args: object; result: number };
  is_visible: { args: object; result: boolean };
  is_minimized: { args: object; result: boolean };
  current_monitor: { args: object; result: Monitor | null };
  set_position: { args: PhysicalPosition; result: null };
  set_size: { args: { width: number; height: number }; result: null };
  show: { args: object; result: null };
  hide: { args: object; result: null };
  close: { args: object; result: null };
  minimize: { args: object; result: null };
  toggle_maximize: { args: object; result: null };
  start_dragging: { args: object; result: null };
}

export type WindowOperation = keyof WindowOperations;

type WindowServiceMap = {
  [K in WindowOperation as `window.${K}`]: { args: { label: string } & WindowOperations[K]['args']; result: WindowOperations[K]['result'] };
};

/**
 * The native service operations behind this folder's classes and functions
 * (the store, windows and screens, the HTTP client, opening a URL, folders):
 * arguments and result. Only this folder calls them.
 */
export interface ServiceMap extends WindowServiceMap {
  'store.load': { args: StoreFile; result: string };
  'store.get_store': { args: StoreFile; result: string | null };
  'store.set': { args: StoreKey & { value: unknown }; result: null };
  'store.get': { args: StoreKey; result: [unknown, boolean] };
  'store.has': { args: StoreKey; result: boolean };
  'store.delete': { args: StoreKey; result: boolean };
  'store.clear': { args: StoreFile; result: null };
  'store.reset': { args: StoreFile; result: null };
  'store.keys': { args: StoreFile; result: string[] };
  'store.values': { args: StoreFile; result: unknown[] };
  'store.entries': { args: StoreFile; result: [string, unknown][] };
  'store.length': { args: StoreFile; result: number };
  'store.reload': { args: StoreFile; result: null };
  'store.save': { args: StoreFile; result: null };
  'window.available_monitors': { args: object; result: Monitor[] };
  'window.primary_monitor': { args: object; result: Monitor | null };
  'window.cursor_position': { args: object; result: PhysicalPosition };
  'http.fetch': {
    args: { url: string; method: string; headers: [string, string][]; body?: string; bodyBase64?: string };
    result: number;
  };
  'http.fetch_send': { args: { rid: number }; result: FetchMeta };
  'http.fetch_cancel': { args: { rid: number }; result: null };
  /** Saves a body nobody has read yet under the rules and with the answer of `save_downloaded_file`. */
  'http.fetch_save_body': { args: { fileName: string; rid: number; downloadDir?: string | null }; result: SavedFile };
  'shell.open': { args: { path: string }; result: null };
  'path.resolve_directory': { args: { directory: 'home' }; result: string };
}

/** The service operations whose result is bytes rather than JSON. */
export interface ByteServiceMap {
  'http.fetch_read_body': { args: { rid: number } };
}

export type ServiceName = keyof ServiceMap;
