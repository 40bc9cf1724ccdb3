import { isMacPlatform } from '../lib';
import type { FormatKey } from '../platform';

export type ShortcutMap = Record<FormatKey, string>;

/** The conversion hotkeys of a first start. */
export const defaultShortcuts: Readonly<ShortcutMap> = Object.freeze({
  word: 'CmdOrCtrl+Alt+Digit1',
  pdf: 'CmdOrCtrl+Alt+Digit2',
  image: 'CmdOrCtrl+Alt+Digit3',
  excel: 'CmdOrCtrl+Alt+Digit4',
  md: 'CmdOrCtrl+Alt+Digit5',
});

// Physical key codes, so a hotkey does not change with the keyboard layout.
const ACCEPTED_KEY = /^(Key[A-Z]|Digit[0-9]|Numpad[0-9]|F([1-9]|1[0-2]))$/;

/** The accelerator text of a key press, or null when it makes none. */
export function acceleratorFromEvent(event: Pick<KeyboardEvent, 'code' | 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>): string | null {
  if (!ACCEPTED_KEY.test(event.code)) return null;
  const modifiers: string[] = [];
  if (isMacPlatform()) {
    if (event.metaKey) modifiers.push('CmdOrCtrl');
    if (event.ctrlKey) modifiers.push('Control');
  } else {
    if (event.ctrlKey) modifiers.push('CmdOrCtrl');
    if (event.metaKey) modifiers.push('Super');
  }
  if (event.altKey) modifiers.push('Alt');
  if (event.shiftKey) modifiers.push('Shift');
  if (modifiers.length === 0) return null;
  return [...modifiers, event.code].join('+');
}

/** The key part of an accelerator as the user sees it. */
export function keyLabel(code: string): string {
  let m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return `小键盘${m[1]}`;
  return code;
}

const MAC_SYMBOLS: Record<string, string> = { CmdOrCtrl: '⌘', Control: '⌃', Alt: '⌥', Shift: '⇧', Super: '⌘' };
const NAMES: Record<string, string> = { CmdOrCtrl: 'Ctrl', Control: 'Ctrl', Alt: 'Alt', Shift: 'Shift', Super: 'Win' };

/** An accelerator as the user sees it: "⌘⌥1" on macOS, "Ctrl+Alt+1" elsewhere. */
export function formatAccelerator(accelerator: string): string {
  if (accelerator === '') return '';
  const parts = accelerator.split('+');
  const key = keyLabel(parts[parts.length - 1]);
  const modifiers = parts.slice(0, -1);
  if (isMacPlatform()) return modifiers.map((m) => MAC_SYMBOLS[m] ?? m).join('') + key;
  return [...modifiers.map((m) => NAMES[m] ?? m), key].join('+');
}
