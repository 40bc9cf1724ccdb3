import { describe, expect, it, vi } from 'vitest';
import { BridgeUnavailableError, currentWindowLabel, emit, invoke, listen, mark } from '../../../web/src/platform';
import { invokeRaw } from '../../../web/src/platform/ipc';
import { installFakeIpc, unknownCommand } from '../fakeIpc';

describe('invoke', () => {
  it.each([
    ['a string', '1.0.4'],
    ['an object', { ok: true, items: [1, 2], nested: { name: '模板' } }],
    ['null', null],
    ['false', false],
  ])('resolves with the command result as it came: %s', async (_, result) => {
    const ipc = installFakeIpc({ answers: { some_command: { ok: result } } });
    await expect(invokeRaw('some_command', { id: 7 })).resolves.toEqual(result);
    expect(ipc.calls).toEqual([{ cmd: 'some_command', args: { id: 7 } }]);
  });

  it.each([
    ['a string', '文件不存在'],
    ['an object', { code: 'quota', remaining: 0 }],
  ])('rejects with the command error value itself, not wrapped: %s', async (_, error) => {
    installFakeIpc({ answers: { save: { err: error } } });
    await expect(invokeRaw('save')).rejects.toEqual(error);
  });

  it('hands byte arrays to the bridge as they are, for it to send as bytes', async () => {
    const ipc = installFakeIpc({ answers: { save_downloaded_file: { ok: null } } });
    const bytes = new Uint8Array([0, 1, 255]);
    const buffer = new Uint8Array([7]).buffer;
    await invokeRaw('save_downloaded_file', { fileName: 'a.pdf', bytes, extra: buffer });
    const args = ipc.calls[0].args as { bytes: unknown; extra: unknown };
    expect(args.bytes).toBe(bytes);
    expect(args.extra).toBe(buffer);
  });

  it('an unanswered command rejects with the dispatcher error; no arguments pass as undefined', async () => {
    const ipc = installFakeIpc();
    await expect(invokeRaw('not_there')).rejects.toBe(unknownCommand('not_there'));
    expect(ipc.calls).toEqual([{ cmd: 'not_there', args: undefined }]);
  });
});

describe('listen', () => {
  it('hands the payload to the handler until unlistened', async () => {
    const ipc = installFakeIpc();
    const seen: unknown[] = [];
    const unlisten = await listen('auth-changed', (p) => seen.push(p));

    ipc.fire('auth-changed', { token: 'a' });
    ipc.fire('update-available', '1.0.5');
    ipc.fire('auth-changed', { token: '' });
    unlisten();
    ipc.fire('auth-changed', { token: 'b' });

    expect(seen).toEqual([{ token: 'a' }, { token: '' }]);
    expect(ipc.listenerCount('auth-changed')).toBe(0);
  });

  it('unlistening twice removes only its own subscription', async () => {
    const ipc = installFakeIpc();
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await listen('convert-shortcut', a);
    await listen('convert-shortcut', b);
    stopA();
    stopA();
    ipc.fire('convert-shortcut', 'pdf');
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledWith('pdf');
  });
});

describe('emit, mark and the window label', () => {
  it('go to the bridge', async () => {
    const ipc = installFakeIpc({ label: 'float-notify' });
    await emit('quick-options-setting-changed', { enabled: true });
    mark('first-paint');
    expect(ipc.emitted).toEqual([{ event: 'quick-options-setting-changed', payload: { enabled: true } }]);
    expect(ipc.marks).toEqual(['first-paint']);
    expect(currentWindowLabel()).toBe('float-notify');
  });
});

describe('without the native bridge (a plain browser)', () => {
  it('invoke and emit reject with a clear error naming the call', async () => {
    const invoked = invoke('get_app_version');
    await expect(invoked).rejects.toBeInstanceOf(BridgeUnavailableError);
    await expect(invoked).rejects.toThrow(/get_app_version.*__NORVU_IPC__/);
    await expect(emit('auth-changed', { token: '' })).rejects.toThrow(/auth-changed.*__NORVU_IPC__/);
  });

  it('listen, mark and the label are harmless', async () => {
    const handler = vi.fn();
    const unlisten = await listen('clipboard-detected', handler);
    expect(() => unlisten()).not.toThrow();
    expect(() => mark('first-paint')).not.toThrow();
    expect(currentWindowLabel()).toBeNull();
  });

  it('a bridge installed later is picked up', async () => {
    await expect(invoke('get_app_version')).rejects.toBeInstanceOf(BridgeUnavailableError);
    installFakeIpc({ answers: { get_app_version: { ok: '1.0.4' } } });
    await expect(invoke('get_app_version')).resolves.toBe('1.0.4');
  });
});
