import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { OverlayProvider } from '../../../web/src/frame';
import { SettingsOverlay } from '../../../web/src/settings';
import { resetSettingsStoreForTests } from '../../../web/src/settings/storedSettings';
import { installFakeIpc, type Answer, type FakeIpc } from '../fakeIpc';
import { fakeStore } from '../fakeServices';
import { overlayApi as overlay, OverlayProbe } from '../frame/overlayProbe';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';

async function openSettings(file: Record<string, unknown> = {}, answers: Record<string, Answer> = {}) {
  const ipc = installFakeIpc({
    answers: {
      is_autostart_enabled: { ok: false },
      get_default_download_dir: { ok: '/home/u/下载' },
      set_app_settings: { ok: null },
      get_app_version: { ok: '1.0.4' },
      apply_convert_shortcuts: (args) =>
        (args as { bindings: object[] }).bindings.map((b) => ({ ...b, ok: true, error: null })),
      ...answers,
    },
  });
  const store = fakeStore(ipc, { 'settings.json': file });
  render(
    <OverlayProvider overlays={{ settings: SettingsOverlay }}>
      <OverlayProbe />
    </OverlayProvider>,
  );
  act(() => overlay.open('settings'));
  // Read straight from the DOM: a role query works out the page's styles, and
  // the first of those alone can outlast the wait on a loaded machine.
  await waitFor(() =>
    expect(document.querySelector<HTMLButtonElement>('button[aria-label="Word 热键"]')?.disabled).toBe(false),
  );
  return { ipc, store };
}

const key = (label: string) => screen.getByRole('button', { name: `${label} 热键` }) as HTMLButtonElement;
const toggle = (label: string) => screen.getByRole('checkbox', { name: label }) as HTMLInputElement;
const lastBindings = (ipc: FakeIpc) =>
  (ipc.calls.filter((c) => c.cmd === 'apply_convert_shortcuts').at(-1)!.args as { bindings: object[] }).bindings;

// The overlay is a chunk of its own; its first import (a module transform
// under Vitest) can take longer than a wait on the overlay's state allows on a
// loaded machine, so it is loaded once before the tests.
beforeAll(() => import('../../../web/src/settings/SettingsOverlay'));

beforeEach(() => {
  resetSettingsStoreForTests();
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(LINUX);
});

describe('the settings overlay', () => {
  it('shows the stored settings, the default folder and the version in a settings card', async () => {
    await openSettings({ floatNotify: false });
    expect(document.querySelector('.overlay-card')?.className).toBe('overlay-card settings-modal');
    expect(screen.getByText('设置')).toBeTruthy();
    expect(toggle('检测提醒').checked).toBe(false);
    expect(screen.getByText('/home/u/下载').getAttribute('title')).toBe('/home/u/下载');
    expect(screen.queryByText('恢复默认', { selector: '.settings-row .settings-link' })).toBeNull();
    expect(screen.getByText('v1.0.4')).toBeTruthy();
    expect(key('Word').textContent).toBe('Ctrl+Alt+1');
    expect(screen.getByRole('button', { name: '关闭' })).toBeTruthy();
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ['listening off', { clipboardListening: false }, ['检测提醒', '在检测提醒中显示快捷转换选项']],
    ['the reminder off', { floatNotify: false }, ['在检测提醒中显示快捷转换选项']],
    ['both on', {}, []],
  ])('with %s the dependent switches are disabled', async (_, file, disabled) => {
    await openSettings(file);
    const labels = ['剪贴板监听', '检测提醒', '在检测提醒中显示快捷转换选项', '关闭后最小化到系统托盘', '开机自启'];
    expect(labels.filter((l) => toggle(l).disabled)).toEqual(disabled);
  });

  it('a click on the row flips the switch and pushes the flags', async () => {
    const { ipc } = await openSettings();
    fireEvent.click(screen.getByText('剪贴板监听'));
    expect(toggle('剪贴板监听').checked).toBe(false);
    expect(toggle('检测提醒').disabled).toBe(true);
    expect(ipc.calls.filter((c) => c.cmd === 'set_app_settings').at(-1)!.args).toEqual({
      settings: { clipboardListening: false, floatNotify: true, minimizeToTray: true },
    });
  });

  // Key presses on the recording "pdf" button, and what the row shows afterwards.
  it.each<[string, Partial<KeyboardEventInit>[], string, boolean]>([
    ['Shift alone keeps recording', [{ key: 'Shift', code: 'ShiftLeft', shiftKey: true }], '按下组合键…', true],
    ['Shift+A records', [{ key: 'Shift', code: 'ShiftLeft', shiftKey: true }, { key: 'A', code: 'KeyA', shiftKey: true }], 'Shift+A', false],
    ['a key without a modifier keeps recording', [{ key: 'a', code: 'KeyA' }], '按下组合键…', true],
    ['Ctrl+Space keeps recording', [{ key: ' ', code: 'Space', ctrlKey: true }], '按下组合键…', true],
    ['Backspace clears', [{ key: 'Backspace', code: 'Backspace' }], '未设置', false],
    ['Delete clears', [{ key: 'Delete', code: 'Delete' }], '未设置', false],
    ['Escape ends without a change', [{ key: 'Escape', code: 'Escape' }], 'Ctrl+Alt+2', false],
  ])('%s', async (_, presses, shown, stillRecording) => {
    await openSettings();
    fireEvent.click(key('PDF'));
    expect(key('PDF').textContent).toBe('按下组合键…');
    for (const press of presses) fireEvent.keyDown(key('PDF'), press);
    await act(async () => {});
    expect(key('PDF').textContent).toBe(shown);
    expect(key('PDF').classList.contains('settings-shortcut__key--recording')).toBe(stillRecording);
    // The card's Escape never saw the recorder's keys.
    expect(overlay.overlay).toBe('settings');
  });

  it('recording the combination of "word" for "pdf" leaves "word" without a hotkey', async () => {
    const { ipc, store } = await openSettings();
    fireEvent.click(key('PDF'));
    fireEvent.keyDown(key('PDF'), { key: '1', code: 'Digit1', ctrlKey: true, altKey: true });
    await waitFor(() => expect(key('Word').textContent).toBe('未设置'));
    expect(key('PDF').textContent).toBe('Ctrl+Alt+1');
    expect(lastBindings(ipc)).toEqual([
      { format: 'pdf', accelerator: 'CmdOrCtrl+Alt+Digit1' },
      { format: 'image', accelerator: 'CmdOrCtrl+Alt+Digit3' },
      { format: 'excel', accelerator: 'CmdOrCtrl+Alt+Digit4' },
      { format: 'md', accelerator: 'CmdOrCtrl+Alt+Digit5' },
    ]);
    expect((store.saved.get('settings.json')!.shortcuts as Record<string, string>).word).toBe('');
  });

  it('a refused hotkey shows the fixed text under its key', async () => {
    const { ipc } = await openSettings();
    ipc.answer('apply_convert_shortcuts', (args) =>
      (args as { bindings: { format: string }[] }).bindings.map((b) => ({ ...b, ok: b.format !== 'excel', error: 'taken' })),
    );
    fireEvent.click(key('Excel'));
    fireEvent.keyDown(key('Excel'), { key: 'e', code: 'KeyE', altKey: true });
    expect(await screen.findByText('该组合已被其他应用占用')).toBeTruthy();
    expect(key('Excel').className).toBe('settings-shortcut__key settings-shortcut__key--error');
    expect(key('Excel').textContent).toBe('Alt+E');
  });

  it('losing the focus ends a recording without a change', async () => {
    await openSettings();
    fireEvent.click(key('图片'));
    fireEvent.blur(key('图片'));
    expect(key('图片').textContent).toBe('Ctrl+Alt+3');
  });

  it('Escape outside a recording closes the overlay', async () => {
    await openSettings();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(overlay.overlay).toBe('none');
    expect(document.querySelector('.settings-modal')).toBeNull();
  });

  it('a chosen folder is shown with its reset link; cancelling the picker changes nothing', async () => {
    const { ipc } = await openSettings();
    ipc.answer('select_download_dir', { ok: null });
    fireEvent.click(screen.getByText('选择目录'));
    await act(async () => {});
    expect(screen.getByText('/home/u/下载')).toBeTruthy();

    ipc.answer('select_download_dir', { ok: '/data/文档' });
    fireEvent.click(screen.getByText('选择目录'));
    expect(await screen.findByText('/data/文档')).toBeTruthy();
    expect(ipc.calls.filter((c) => c.cmd === 'select_download_dir').map((c) => c.args)).toEqual([
      { currentDir: null },
      { currentDir: null },
    ]);
    const links = screen.getAllByText('恢复默认');
    expect(links).toHaveLength(2);
    fireEvent.click(links[0]);
    expect(await screen.findByText('/home/u/下载')).toBeTruthy();
    expect(screen.getAllByText('恢复默认')).toHaveLength(1);
  });

  it('shows "—" when the version cannot be read, and "默认下载目录" without any folder', async () => {
    await openSettings({}, { get_app_version: { err: '内部错误' }, get_default_download_dir: { ok: '  ' } });
    expect(screen.getByText('—')).toBeTruthy();
    expect(screen.getByText('默认下载目录')).toBeTruthy();
  });

  it('a refused start at login stays on for this opening, and the next opening shows it off', async () => {
    const { ipc, store } = await openSettings({}, { set_autostart_enabled: { err: '无法写入自启动项' } });
    fireEvent.click(screen.getByText('开机自启'));
    await act(async () => {});
    expect(toggle('开机自启').checked).toBe(true);
    expect(store.saved.get('settings.json')!.autostart).toBeUndefined();
    act(() => overlay.close());
    act(() => overlay.open('settings'));
    await waitFor(() => expect(key('Word').disabled).toBe(false));
    expect(toggle('开机自启').checked).toBe(false);
    expect(ipc.calls.filter((c) => c.cmd === 'is_autostart_enabled')).toHaveLength(2);
  });

  it('keeps every control disabled until the settings have loaded', async () => {
    let release = () => {};
    installFakeIpc({
      answers: {
        'store.load': () => new Promise((resolve) => (release = () => resolve('settings.json'))),
        is_autostart_enabled: { ok: false },
        get_default_download_dir: { ok: '' },
        get_app_version: { ok: '1.0.4' },
      },
    });
    render(
      <OverlayProvider overlays={{ settings: SettingsOverlay }}>
        <OverlayProbe />
      </OverlayProvider>,
    );
    act(() => overlay.open('settings'));
    const controls = [...document.querySelectorAll<HTMLButtonElement | HTMLInputElement>('.settings input, .settings button')];
    expect(controls.length).toBeGreaterThan(10);
    expect(controls.filter((c) => !c.disabled)).toEqual([]);
    release();
  });
});
