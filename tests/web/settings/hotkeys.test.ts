import { afterEach, describe, expect, it, vi } from 'vitest';
import { acceleratorFromEvent, formatAccelerator, keyLabel } from '../../../web/src/settings';

const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';
const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';

function on(userAgent: string) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
}

type Mods = { ctrl?: boolean; meta?: boolean; alt?: boolean; shift?: boolean };
const key = (code: string, m: Mods = {}) =>
  new KeyboardEvent('keydown', { code, ctrlKey: !!m.ctrl, metaKey: !!m.meta, altKey: !!m.alt, shiftKey: !!m.shift });

afterEach(() => vi.restoreAllMocks());

describe('acceleratorFromEvent', () => {
  it.each<[string, string, Mods, string | null]>([
    [LINUX, 'Digit1', { shift: true }, 'Shift+Digit1'],
    [LINUX, 'KeyK', { ctrl: true, alt: true }, 'CmdOrCtrl+Alt+KeyK'],
    [LINUX, 'KeyK', { meta: true, alt: true, shift: true }, 'Super+Alt+Shift+KeyK'],
    [LINUX, 'KeyK', { ctrl: true, meta: true }, 'CmdOrCtrl+Super+KeyK'],
    [LINUX, 'Numpad3', { ctrl: true }, 'CmdOrCtrl+Numpad3'],
    [LINUX, 'F12', { alt: true }, 'Alt+F12'],
    [LINUX, 'F13', { ctrl: true }, null],
    [LINUX, 'KeyA', {}, null],
    [LINUX, 'Space', { ctrl: true }, null],
    [LINUX, 'ArrowUp', { ctrl: true }, null],
    [LINUX, 'Enter', { ctrl: true }, null],
    [LINUX, 'Minus', { ctrl: true }, null],
    [LINUX, 'ShiftLeft', { shift: true }, null],
    [LINUX, 'ControlLeft', { ctrl: true }, null],
    [MAC, 'KeyK', { meta: true, alt: true }, 'CmdOrCtrl+Alt+KeyK'],
    [MAC, 'KeyK', { ctrl: true, meta: true }, 'CmdOrCtrl+Control+KeyK'],
    [MAC, 'Space', { meta: true }, null],
  ])('%#: %s %s %o gives %s', (ua, code, mods, expected) => {
    on(ua);
    expect(acceleratorFromEvent(key(code, mods))).toBe(expected);
  });
});

describe('formatAccelerator', () => {
  it.each<[string, string, string]>([
    [LINUX, 'CmdOrCtrl+Alt+Digit1', 'Ctrl+Alt+1'],
    [MAC, 'CmdOrCtrl+Alt+Digit1', '⌘⌥1'],
    [LINUX, 'CmdOrCtrl+Shift+Numpad3', 'Ctrl+Shift+小键盘3'],
    [MAC, 'CmdOrCtrl+Shift+Numpad3', '⌘⇧小键盘3'],
    [LINUX, 'Super+Control+KeyQ', 'Win+Ctrl+Q'],
    [MAC, 'Control+Super+F5', '⌃⌘F5'],
    [LINUX, 'Hyper+KeyA', 'Hyper+A'],
    [LINUX, '', ''],
  ])('%#: %s', (ua, accelerator, shown) => {
    on(ua);
    expect(formatAccelerator(accelerator)).toBe(shown);
  });

  it('shows key codes outside the digit, letter and numpad forms unchanged', () => {
    expect(['Digit0', 'KeyZ', 'Numpad9', 'F1'].map(keyLabel)).toEqual(['0', 'Z', '小键盘9', 'F1']);
  });
});
