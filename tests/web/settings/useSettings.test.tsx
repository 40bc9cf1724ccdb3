import { act, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ShortcutResult } from '../../../web/src/platform';
import { defaultShortcuts, SHORTCUT_TAKEN, useSettings } from '../../../web/src/settings';
import { resetSettingsStoreForTests } from '../../../web/src/settings/storedSettings';
import { installFakeIpc, type Answer, type FakeIpc } from '../fakeIpc';
import { fakeStore, type FakeStore } from '../fakeServices';

const allOk = (args: object | undefined) =>
  (args as { bindings: { format: string; accelerator: string }[] }).bindings.map((b) => ({ ...b, ok: true, error: null }));

function setup(file?: Record<string, unknown>, answers: Record<string, Answer> = {}) {
  const ipc = installFakeIpc({
    answers: {
      is_autostart_enabled: { ok: false },
      get_default_download_dir: { ok: '  /home/u/Downloads \n' },
      set_app_settings: { ok: null },
      set_autostart_enabled: { ok: null },
      apply_convert_shortcuts: allOk,
      ...answers,
    },
  });
  const store = fakeStore(ipc, file ? { 'settings.json': file } : {});
  return { ipc, store };
}

const native = (ipc: FakeIpc, cmd: string) => ipc.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const bindings = (ipc: FakeIpc) =>
  native(ipc, 'apply_convert_shortcuts').map((a) => (a as { bindings: unknown[] }).bindings);
const defaultBindings = Object.entries(defaultShortcuts).map(([format, accelerator]) => ({ format, accelerator }));

async function mounted() {
  const hook = renderHook(() => useSettings());
  await waitFor(() => expect(hook.result.current.loading).toBe(false));
  return hook;
}

beforeEach(() => resetSettingsStoreForTests());

describe('useSettings on mount', () => {
  it('on a first start pushes the three flags true and the five default hotkeys', async () => {
    const { ipc } = setup();
    const { result } = await mounted();
    expect(native(ipc, 'set_app_settings')).toEqual([
      { settings: { clipboardListening: true, floatNotify: true, minimizeToTray: true } },
    ]);
    expect(bindings(ipc)).toEqual([defaultBindings]);
    expect(result.current.defaultDownloadDir).toBe('/home/u/Downloads');
    // The flags go first, then the hotkeys.
    const order = ipc.calls.map((c) => c.cmd).filter((c) => !c.startsWith('store.'));
    expect(order.indexOf('set_app_settings')).toBeLessThan(order.indexOf('apply_convert_shortcuts'));
  });

  it('reads each key on its own: wrong types fall back to their defaults, the rest is kept and nothing is written', async () => {
    const file = {
      clipboardListening: 'no',
      floatNotify: false,
      minimizeToTray: 0,
      showQuickOptions: true,
      downloadDir: '   ',
      quickFormat: 'docx',
      shortcuts: { pdf: '', image: 42, excel: 'Alt+KeyE', bogus: 'Alt+KeyB' },
      lastExport: { keep: true },
    };
    const { ipc, store } = setup(file);
    const { result } = await mounted();
    expect(result.current.settings).toEqual({
      clipboardListening: true,
      floatNotify: false,
      autostart: false,
      minimizeToTray: true,
      showQuickOptions: true,
      downloadDir: null,
      quickFormat: 'word',
      shortcuts: { ...defaultShortcuts, pdf: '', excel: 'Alt+KeyE' },
    });
    expect(native(ipc, 'set_app_settings')).toEqual([
      { settings: { clipboardListening: true, floatNotify: false, minimizeToTray: true } },
    ]);
    // "pdf" stored empty: four bindings.
    expect(bindings(ipc)[0].map((b) => (b as { format: string }).format)).toEqual(['word', 'image', 'excel', 'md']);
    expect(store.saved.get('settings.json')).toEqual(file);
    expect(ipc.calls.some((c) => c.cmd === 'store.set' || c.cmd === 'store.save')).toBe(false);
  });

  it.each<[string, unknown]>([
    ['an array', ['CmdOrCtrl+KeyA']],
    ['a text', 'CmdOrCtrl+KeyA'],
    ['null', null],
  ])('a shortcuts value that is %s gives the default hotkeys', async (_, shortcuts) => {
    const { ipc } = setup({ shortcuts });
    await mounted();
    expect(bindings(ipc)).toEqual([defaultBindings]);
  });

  it('shows the native start-at-login state, and the stored one when the query fails', async () => {
    setup({ autostart: false }, { is_autostart_enabled: { ok: true } });
    expect((await mounted()).result.current.settings.autostart).toBe(true);
    resetSettingsStoreForTests();
    setup({ autostart: true }, { is_autostart_enabled: { err: '无法读取' }, get_default_download_dir: { err: 'x' } });
    const { result } = await mounted();
    expect(result.current.settings.autostart).toBe(true);
    expect(result.current.defaultDownloadDir).toBeNull();
  });

  it('a failed flag push skips the hotkeys; a failed store load pushes nothing', async () => {
    const { ipc } = setup({}, { set_app_settings: { err: '托盘图标创建失败' } });
    await mounted();
    expect(native(ipc, 'set_app_settings')).toHaveLength(1);
    expect(bindings(ipc)).toEqual([]);

    resetSettingsStoreForTests();
    const second = installFakeIpc({ answers: { is_autostart_enabled: { ok: false }, get_default_download_dir: { ok: '' } } });
    const { result } = await mounted();
    expect(second.calls.map((c) => c.cmd)).toEqual(['store.load', 'is_autostart_enabled', 'get_default_download_dir']);
    expect(result.current.settings.clipboardListening).toBe(true);
  });

  it('pushes even when the component unmounted while loading', async () => {
    const { ipc } = setup();
    const { unmount } = renderHook(() => useSettings());
    unmount();
    await waitFor(() => expect(bindings(ipc)).toHaveLength(1));
  });

  it('marks refused hotkeys with the fixed text, not the native one', async () => {
    const answer = (args: object | undefined): ShortcutResult[] =>
      allOk(args).map((r) => (r.format === 'pdf' ? { ...r, ok: false, error: 'already registered' } : r)) as ShortcutResult[];
    setup({}, { apply_convert_shortcuts: answer });
    const { result } = await mounted();
    expect(result.current.shortcutErrors).toEqual({ pdf: SHORTCUT_TAKEN });
  });
});

describe('useSettings setters', () => {
  let ipc: FakeIpc;
  let store: FakeStore;
  beforeEach(() => {
    ({ ipc, store } = setup({ floatNotify: true }));
  });
  const saved = () => store.saved.get('settings.json') ?? {};

  it.each([
    ['setClipboardListening', 'clipboardListening'],
    ['setFloatNotify', 'floatNotify'],
    ['setMinimizeToTray', 'minimizeToTray'],
  ] as const)('%s stores the flag and pushes the three flags of the new copy', async (setter, key) => {
    const { result } = await mounted();
    act(() => result.current[setter](false));
    expect(result.current.settings[key]).toBe(false);
    await waitFor(() => expect(saved()[key]).toBe(false));
    expect(native(ipc, 'set_app_settings').at(-1)).toEqual({
      settings: { clipboardListening: true, floatNotify: true, minimizeToTray: true, [key]: false },
    });
  });

  it('two flag changes in a row both reach the native side', async () => {
    const { result } = await mounted();
    act(() => {
      result.current.setClipboardListening(false);
      result.current.setFloatNotify(false);
    });
    expect(native(ipc, 'set_app_settings').at(-1)).toEqual({
      settings: { clipboardListening: false, floatNotify: false, minimizeToTray: true },
    });
  });

  it('setting "word" to the combination of "pdf" clears "pdf" and pushes that accelerator once', async () => {
    const { result } = await mounted();
    await act(() => result.current.setShortcut('word', 'CmdOrCtrl+Alt+Digit2'));
    expect(result.current.settings.shortcuts.pdf).toBe('');
    const pushed = bindings(ipc).at(-1) as { format: string; accelerator: string }[];
    expect(pushed.filter((b) => b.accelerator === 'CmdOrCtrl+Alt+Digit2')).toEqual([
      { format: 'word', accelerator: 'CmdOrCtrl+Alt+Digit2' },
    ]);
    expect((saved().shortcuts as Record<string, string>).pdf).toBe('');
  });

  it('an empty accelerator clears one hotkey; reset brings all five back', async () => {
    const { result } = await mounted();
    await act(() => result.current.setShortcut('md', ''));
    expect(bindings(ipc).at(-1)).toHaveLength(4);
    await act(() => result.current.resetShortcuts());
    expect(bindings(ipc).at(-1)).toEqual(defaultBindings);
    expect(saved().shortcuts).toEqual(defaultShortcuts);
  });

  it('a failed hotkey push keeps the errors shown', async () => {
    ipc.answer('apply_convert_shortcuts', () => [{ format: 'word', accelerator: 'x', ok: false, error: 'e' }]);
    resetSettingsStoreForTests();
    const { result } = await mounted();
    expect(result.current.shortcutErrors).toEqual({ word: SHORTCUT_TAKEN });
    ipc.answer('apply_convert_shortcuts', { err: '热键服务不可用' });
    await act(() => result.current.setShortcut('word', 'Alt+KeyW'));
    expect(result.current.shortcutErrors).toEqual({ word: SHORTCUT_TAKEN });
  });

  it('a folder is stored and announced to every window; blanks mean the default', async () => {
    const { result } = await mounted();
    await act(() => result.current.setDownloadDir('/data/导出'));
    expect(saved().downloadDir).toBe('/data/导出');
    await act(() => result.current.setDownloadDir('  '));
    expect(saved().downloadDir).toBeNull();
    expect(ipc.emitted).toEqual([
      { event: 'app-settings-changed', payload: { downloadDir: '/data/导出' } },
      { event: 'app-settings-changed', payload: { downloadDir: null } },
    ]);
  });

  it('another window\'s folder and quick format reach this copy without a reload', async () => {
    const { result } = await mounted();
    act(() => ipc.fire('app-settings-changed', { downloadDir: '/mnt/共享' }));
    expect(result.current.settings.downloadDir).toBe('/mnt/共享');
    act(() => ipc.fire('app-settings-changed', { quickFormat: 'pdf' }));
    act(() => ipc.fire('app-settings-changed', { quickFormat: 'docx' }));
    expect(result.current.settings.quickFormat).toBe('pdf');
    act(() => ipc.fire('app-settings-changed', { downloadDir: ' ' }));
    expect(result.current.settings.downloadDir).toBeNull();
    // Nothing is stored on receipt.
    expect(ipc.calls.some((c) => c.cmd === 'store.set')).toBe(false);
  });

  it('quick options are stored, then announced', async () => {
    const { result } = await mounted();
    await act(() => result.current.setShowQuickOptions(true));
    expect(saved().showQuickOptions).toBe(true);
    expect(ipc.emitted).toEqual([{ event: 'quick-options-setting-changed', payload: { enabled: true } }]);
  });

  it('start at login is stored only after the system took it; a refusal stores nothing and reaches the caller', async () => {
    const { result } = await mounted();
    await act(() => result.current.setAutostart(true));
    expect(native(ipc, 'set_autostart_enabled')).toEqual([{ enabled: true }]);
    expect(saved().autostart).toBe(true);

    ipc.answer('set_autostart_enabled', { err: '无法写入自启动项' });
    await act(async () => {
      await expect(result.current.setAutostart(false)).rejects.toBe('无法写入自启动项');
    });
    expect(result.current.settings.autostart).toBe(false);
    expect(saved().autostart).toBe(true);
  });
});
