import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../fakeIpc';
import { fakeStore, type FakeStore } from '../fakeServices';

let ipc: FakeIpc;
let store: FakeStore;
let api: typeof import('../../../web/src/api');

const uuidId = /^desktop_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

async function setUp(files: Record<string, Record<string, unknown>> = {}) {
  vi.resetModules();
  ipc = installFakeIpc();
  store = fakeStore(ipc, files);
  api = await import('../../../web/src/api');
}

afterEach(() => vi.useRealTimers());

describe('device id', () => {
  beforeEach(() => setUp());

  it('keeps a stored id as it is', async () => {
    await setUp({ 'auth.json': { device_id: ' desktop_x ' } });
    expect(await api.getDeviceId()).toBe(' desktop_x ');
  });

  it.each([['missing', {}], ['blanks only', { device_id: '  \t' }], ['not a string', { device_id: 12 }]])(
    'makes, stores and then keeps a new id when the stored one is %s',
    async (_, auth) => {
      await setUp({ 'auth.json': auth });
      const id = await api.getDeviceId();
      expect(id).toMatch(uuidId);
      expect(store.saved.get('auth.json')?.device_id).toBe(id);
      expect(await api.getDeviceId()).toBe(id);
    },
  );

  it('answers the fallback id after 1500 ms when the store is slow, and stores that same id later', async () => {
    vi.useFakeTimers();
    const load = (args: object | undefined) => new Promise((r) => setTimeout(() => r((args as { path: string }).path), 2000));
    ipc.answer('store.load', load);
    let answered: string | undefined;
    void api.getDeviceId().then((id) => (answered = id));
    await vi.advanceTimersByTimeAsync(1499);
    expect(answered).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(answered).toMatch(uuidId);
    await vi.advanceTimersByTimeAsync(600);
    expect(store.saved.get('auth.json')?.device_id).toBe(answered);
  });

  it('answers one fallback id, not stored, while the store fails', async () => {
    ipc.answer('store.load', { err: 'store failed' });
    const first = await api.getDeviceId();
    expect(first).toMatch(uuidId);
    expect(await api.getDeviceId()).toBe(first);
    expect(store.saved.has('auth.json')).toBe(false);
  });

  it('falls back to time and base-36 characters without a UUID generator', () => {
    Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true });
    try {
      const id = api.makeDeviceId();
      expect(id).toMatch(/^desktop_\d{13}_[0-9a-z]{1,8}$/);
    } finally {
      delete (crypto as { randomUUID?: unknown }).randomUUID;
    }
  });
});
