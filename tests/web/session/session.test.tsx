import { act, render, renderHook, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../fakeIpc';
import { fakeStore, type FakeStore } from '../fakeServices';
import { fakeProduct, type FakeProduct } from '../api/fakeProductServer';

let ipc: FakeIpc;
let store: FakeStore;
let server: FakeProduct;
let session: typeof import('../../../web/src/session');
let tracking: typeof import('../../../web/src/tracking');

async function setUp(auth: Record<string, unknown> = {}, label = 'convert-panel') {
  vi.resetModules();
  ipc = installFakeIpc({ label });
  store = fakeStore(ipc, { 'auth.json': { device_id: 'desktop_d', ...auth } });
  server = fakeProduct(ipc);
  ipc.answer('get_app_version', { ok: '1.0.4' });
  session = await import('../../../web/src/session');
  tracking = await import('../../../web/src/tracking');
}

const settled = () => act(() => new Promise((r) => setTimeout(r, 0)));
const authEvents = () => ipc.emitted.filter((e) => e.event === 'auth-changed').map((e) => e.payload);
const logged = () => server.to('/v11/log').map((r) => JSON.parse(r.body!) as { event: string; user_id: number });

function mountSession() {
  const hook = renderHook(() => session.useSession());
  return hook;
}

describe('the first check', () => {
  it('makes one profile request for components mounting together and signs in with the profile', async () => {
    await setUp({ token: 'tok-A', refresh_token: 'ref-A' });
    function Name() {
      const { userInfo, isChecking } = session.useSession();
      return <span>{isChecking ? '…' : (userInfo?.username ?? '-')}</span>;
    }
    render(
      <>
        <Name />
        <Name />
      </>,
    );
    expect(await screen.findAllByText('小明')).toHaveLength(2);
    expect(server.to('/v11/get-user-info')).toHaveLength(1);
    expect(session.sessionStore.get()).toMatchObject({ token: 'tok-A', isLoggedIn: true, isChecking: false });
    expect(tracking.getTrackingUserId()).toBe(7);
    expect(authEvents()).toEqual([]);
  });

  it.each([
    // what the server answers, signed in afterwards, the pair still stored
    ['a profile', null, true, true],
    ['a body that is not JSON', { text: '<html>' }, true, true],
    ['an envelope without data', { json: { ok: 1 } }, true, true],
    ['403', { status: 403, json: { success: false } }, false, false],
    ['500', { status: 500, text: 'oops' }, true, true],
    ['502 with no body', { status: 502, text: '' }, true, true],
    ['nothing (no network)', { fail: 'error sending request' }, true, true],
  ] as const)('with the server answering %s', async (_, reply, signedIn, kept) => {
    await setUp({ token: 'tok-A', refresh_token: 'ref-A' });
    if (reply) server.answer('/v11/get-user-info', () => reply);
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    expect(result.current.isLoggedIn).toBe(signedIn);
    expect(result.current.token).toBe(signedIn ? 'tok-A' : '');
    const saved = store.saved.get('auth.json')!;
    expect(saved.token !== undefined && saved.refresh_token !== undefined).toBe(kept);
    expect(saved.device_id).toBe('desktop_d');
  });

  it('signs out and deletes the pair when the token is refused and cannot be renewed', async () => {
    await setUp({ token: 'tok-dead', refresh_token: 'ref-dead' });
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    await settled();
    expect(result.current).toMatchObject({ isLoggedIn: false, token: '' });
    expect(store.saved.get('auth.json')).toEqual({ device_id: 'desktop_d' });
  });

  it('ends signed in with the renewed token and tells the other windows, without a second profile request', async () => {
    await setUp({ token: 'tok-old', refresh_token: 'ref-A' });
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    await settled();
    expect(result.current).toMatchObject({ token: 'tok-R1', isLoggedIn: true, userInfo: { username: '小明' } });
    expect(authEvents()).toEqual([{ token: 'tok-R1' }]);
    expect(server.to('/v11/get-user-info').map((r) => r.headers.authorization)).toEqual(['Bearer tok-old', 'Bearer tok-R1']);
  });

  it('signs out when no token is stored, without a request, and when the store cannot be read', async () => {
    await setUp();
    const first = mountSession();
    await vi.waitFor(() => expect(first.result.current.isChecking).toBe(false));
    expect(first.result.current.isLoggedIn).toBe(false);
    expect(server.requests).toHaveLength(0);

    await setUp({ token: 'tok-A' });
    ipc.answer('store.load', { err: 'store failed' });
    const second = mountSession();
    await vi.waitFor(() => expect(second.result.current.isChecking).toBe(false));
    expect(second.result.current.isLoggedIn).toBe(false);
  });
});

describe('sign-in, sign-out and the other windows', () => {
  beforeEach(() => setUp());

  it('a sign-in stores the pair, tells every window once, sends one login event and loads the profile', async () => {
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    await act(() => result.current.handleLoginSuccess('tok-A', 'ref-A'));
    expect(store.saved.get('auth.json')).toMatchObject({ token: 'tok-A', refresh_token: 'ref-A' });
    await vi.waitFor(() => expect(result.current.userInfo).toMatchObject({ id: 7 }));
    // Its own echo changed nothing: one event, one profile request.
    expect(authEvents()).toEqual([{ token: 'tok-A' }]);
    expect(server.to('/v11/get-user-info')).toHaveLength(1);
    await vi.waitFor(() => expect(logged().map((e) => e.event)).toEqual(['desktop_login']));
  });

  it('follows a sign-in and a sign-out of another window without reading the store', async () => {
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    const reads = () => ipc.calls.filter((c) => c.cmd === 'store.get' && /token/.test(JSON.stringify(c.args))).length;
    const before = reads();
    act(() => ipc.fire('auth-changed', { token: 'tok-A' }));
    expect(result.current).toMatchObject({ token: 'tok-A', isLoggedIn: true, userInfo: null });
    await vi.waitFor(() => expect(result.current.userInfo).toMatchObject({ username: '小明' }));
    expect(tracking.getTrackingUserId()).toBe(7);

    act(() => ipc.fire('auth-changed', { token: '' }));
    expect(result.current).toMatchObject({ token: '', isLoggedIn: false, userInfo: null });
    expect(tracking.getTrackingUserId()).toBe(0);
    act(() => ipc.fire('auth-changed', {}));
    act(() => ipc.fire('auth-changed', null));
    expect(reads()).toBe(before);
    expect(ipc.emitted).toEqual([]);
    expect(ipc.listenerCount('auth-changed')).toBe(1);
  });

  it('a sign-out deletes the pair, tells every window once, and later events carry user 0', async () => {
    await setUp({ token: 'tok-A', refresh_token: 'ref-A' });
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.userInfo).not.toBeNull());
    await act(() => result.current.clearAuth());
    expect(result.current.isLoggedIn).toBe(false);
    expect(store.saved.get('auth.json')).toEqual({ device_id: 'desktop_d' });
    expect(authEvents()).toEqual([{ token: '' }]);
    tracking.trackEvent('desktop_convert', { format: 'word' });
    await vi.waitFor(() => expect(logged()).toHaveLength(1));
    expect(logged()[0].user_id).toBe(0);
  });

  it('drops a profile answer for a token no longer in use', async () => {
    let release!: () => void;
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    server.answer('/v11/get-user-info', () => new Promise((r) => (release = () => r({ json: { data: { id: 9 } } }))));
    act(() => ipc.fire('auth-changed', { token: 'tok-A' }));
    await vi.waitFor(() => expect(release).toBeDefined());
    act(() => ipc.fire('auth-changed', { token: '' }));
    release();
    await settled();
    expect(result.current).toMatchObject({ isLoggedIn: false, userInfo: null });
  });

  it.each([
    ['"12"', '12', 12],
    ['0', 0, 0],
    ['-3', -3, 0],
    ['"abc"', 'abc', 0],
  ])('a profile id of %s sets the tracking user id to %s', async (_, id, expected) => {
    server.profile = { id, username: 'u' };
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    server.accepted.token = 'tok-A';
    act(() => ipc.fire('auth-changed', { token: 'tok-A' }));
    await vi.waitFor(() => expect(result.current.userInfo).not.toBeNull());
    expect(tracking.getTrackingUserId()).toBe(expected);
  });

  it('updateAuthUser changes nothing while signed out and lays fields over the profile while signed in', async () => {
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.isChecking).toBe(false));
    act(() => result.current.updateAuthUser({ username: '新名字' }));
    expect(result.current.userInfo).toBeNull();
    server.answer('/v11/get-user-info', () => ({ fail: 'offline' }));
    act(() => ipc.fire('auth-changed', { token: 'tok-A' }));
    act(() => result.current.updateAuthUser({ username: '新名字' }));
    expect(result.current.userInfo).toEqual({ username: '新名字' });
  });

  it('a window already signed in takes a token renewed by one of its requests and tells the others', async () => {
    await setUp({ token: 'tok-A', refresh_token: 'ref-A' });
    const { result } = mountSession();
    await vi.waitFor(() => expect(result.current.userInfo).not.toBeNull());
    server.accepted.token = 'tok-expired-now';
    const api = await import('../../../web/src/api');
    const response = await act(() => api.apiFetch('/v11/get-word-templates', {}, result.current.token, result.current.clearAuth));
    expect(response.status).toBe(200);
    expect(result.current).toMatchObject({ token: 'tok-R1', isLoggedIn: true, userInfo: { id: 7 } });
    expect(authEvents()).toEqual([{ token: 'tok-R1' }]);
  });
});
