import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../fakeIpc';
import { fakeStore, type FakeStore } from '../fakeServices';
import { fakeProduct, origin, type FakeProduct } from './fakeProductServer';

let ipc: FakeIpc;
let store: FakeStore;
let server: FakeProduct;
let api: typeof import('../../../web/src/api');

async function setUp(files: Record<string, Record<string, unknown>>) {
  vi.resetModules();
  ipc = installFakeIpc();
  store = fakeStore(ipc, files);
  server = fakeProduct(ipc);
  api = await import('../../../web/src/api');
}

const signedIn = { 'auth.json': { token: 'tok-old', refresh_token: 'ref-A', device_id: 'desktop_dev-1' } };

describe('apiFetch', () => {
  beforeEach(() => setUp(signedIn));

  it('sends the JSON type and the bearer; a caller type wins over JSON, never over the bearer', async () => {
    server.accepted.token = 'tok-old';
    const response = await api.apiFetch(
      '/v11/get-user-info',
      { headers: { 'content-type': 'text/plain', Authorization: 'Basic x' } },
      'tok-old',
    );
    expect(response.status).toBe(200);
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0].url).toBe(`${origin}/v11/get-user-info`);
    expect(server.requests[0].headers).toMatchObject({ 'content-type': 'text/plain', authorization: 'Bearer tok-old' });
  });

  it('leaves the type of a multipart body to the HTTP layer', async () => {
    server.accepted.token = 'tok-old';
    const form = new FormData();
    form.append('avatar', 'png');
    await api.apiFetch('/v11/upload-avatar', { method: 'POST', body: form }, 'tok-old');
    expect(server.requests[0].headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
  });

  it('renews an expired token once, stores the pair and repeats the request with the new token', async () => {
    const onUnauthorized = vi.fn();
    const refreshed = vi.fn();
    api.onTokensRefreshed(refreshed);
    const response = await api.apiFetch('/v11/get-user-info', { method: 'GET' }, 'tok-old', onUnauthorized);
    expect(response.status).toBe(200);
    expect(server.requests.map((r) => new URL(r.url).pathname)).toEqual([
      '/v11/get-user-info',
      '/v11/refresh-token',
      '/v11/get-user-info',
    ]);
    const refresh = server.requests[1];
    expect(refresh.headers.authorization).toBeUndefined();
    expect(JSON.parse(refresh.body!)).toEqual({ token: 'tok-old', refreshToken: 'ref-A', deviceId: 'desktop_dev-1' });
    expect(server.requests[2].headers.authorization).toBe('Bearer tok-R1');
    expect(store.saved.get('auth.json')).toMatchObject({ token: 'tok-R1', refresh_token: 'ref-R1' });
    expect(refreshed).toHaveBeenCalledWith({ token: 'tok-R1', refreshToken: 'ref-R1' });
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it('gives a second 401 back without another refresh or a sign-out', async () => {
    const onUnauthorized = vi.fn();
    server.answer('/v11/get-user-info', () => ({ status: 401, json: { success: false } }));
    const response = await api.apiFetch('/v11/get-user-info', {}, 'tok-old', onUnauthorized);
    expect(response.status).toBe(401);
    expect(server.to('/v11/refresh-token')).toHaveLength(1);
    expect(server.to('/v11/get-user-info')).toHaveLength(2);
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it.each([
    ['no stored refresh token', { token: 'tok-old' }, null, 0],
    ['the refresh is refused', signedIn['auth.json'], { status: 401, json: { success: false } }, 1],
    ['the refresh answer holds no pair', signedIn['auth.json'], { json: { success: true, data: {} } }, 1],
    ['the refresh answer holds half a pair', signedIn['auth.json'], { json: { data: { access_token: 'x' } } }, 1],
  ])('signs out and answers the first 401 when %s', async (_, auth, refreshReply, refreshes) => {
    await setUp({ 'auth.json': auth });
    if (refreshReply) server.answer('/v11/refresh-token', () => refreshReply);
    const onUnauthorized = vi.fn();
    const response = await api.apiFetch('/v11/get-user-info', {}, 'tok-old', onUnauthorized);
    expect(response.status).toBe(401);
    expect(server.to('/v11/refresh-token')).toHaveLength(refreshes);
    expect(server.to('/v11/get-user-info')).toHaveLength(1);
    await vi.waitFor(() => expect(onUnauthorized).toHaveBeenCalledTimes(1));
  });

  it.each([
    ['its answer is not JSON', { text: '{"data":{"access_token":"tok-leak' }],
    ['the server fails (5xx)', { status: 503, text: 'busy' }],
    ['it cannot be sent', { fail: 'error sending request for url (https://www.norvu.cn/v11/refresh-token)' }],
  ])('rejects without signing out when the refresh fails because %s', async (_, refreshReply) => {
    server.answer('/v11/refresh-token', () => refreshReply);
    const onUnauthorized = vi.fn();
    const error = await api.apiFetch('/v11/get-user-info', {}, 'tok-old', onUnauthorized).catch((e: unknown) => e);
    expect(error).toBeDefined();
    expect(String(error instanceof Error ? error.message : error)).not.toMatch(/tok-|ref-/);
    await new Promise((r) => setTimeout(r, 0));
    expect(onUnauthorized).not.toHaveBeenCalled();
    expect(store.saved.get('auth.json')).toMatchObject({ token: 'tok-old', refresh_token: 'ref-A' });
  });

  it('shares one refresh between requests refused at the same time, and signs out once', async () => {
    const answers = await Promise.all([
      api.apiFetch('/v11/get-user-info', {}, 'tok-old'),
      api.apiFetch('/v11/get-word-templates', {}, 'tok-old'),
      api.apiFetch('/v11/get-order-list?page=1', {}, 'tok-old'),
    ]);
    expect(answers.map((a) => a.status)).toEqual([200, 200, 200]);
    expect(server.to('/v11/refresh-token')).toHaveLength(1);
    const repeats = server.requests.slice(-3).map((r) => r.headers.authorization);
    expect(repeats).toEqual(['Bearer tok-R1', 'Bearer tok-R1', 'Bearer tok-R1']);

    await setUp(signedIn);
    server.answer('/v11/refresh-token', () => ({ status: 401, json: {} }));
    const signOut = vi.fn();
    await Promise.all([api.apiFetch('/a', {}, 'tok-old', signOut), api.apiFetch('/b', {}, 'tok-old', signOut)]);
    await new Promise((r) => setTimeout(r, 0));
    expect(server.to('/v11/refresh-token')).toHaveLength(1);
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  it('fails when the request cannot be sent, and never on a status', async () => {
    server.answer('/v11/extract-url', () => ({ status: 500, text: 'oops' }));
    expect((await api.apiFetch('/v11/extract-url', { method: 'POST', body: '{}' }, '')).status).toBe(500);
    server.answer('/v11/extract-url', () => ({ fail: 'error sending request' }));
    await expect(api.apiFetch('/v11/extract-url', { method: 'POST', body: '{}' }, '')).rejects.toBe('error sending request');
  });
});

describe('token store', () => {
  beforeEach(() => setUp({ 'auth.json': { device_id: 'desktop_dev-1' } }));

  it('saves and clears the pair, keeping the device id, with one open of auth.json', async () => {
    expect(await api.getToken()).toBeNull();
    await api.saveTokens('tok-1', 'ref-1');
    expect(store.saved.get('auth.json')).toEqual({ device_id: 'desktop_dev-1', token: 'tok-1', refresh_token: 'ref-1' });
    expect([await api.getToken(), await api.getRefreshToken()]).toEqual(['tok-1', 'ref-1']);
    await api.clearTokens();
    expect(store.saved.get('auth.json')).toEqual({ device_id: 'desktop_dev-1' });
    expect(ipc.calls.filter((c) => c.cmd === 'store.load')).toHaveLength(1);
  });

  it('fails when the store fails', async () => {
    ipc.answer('store.load', { err: 'failed to read auth.json' });
    await expect(api.getToken()).rejects.toBe('failed to read auth.json');
    await expect(api.saveTokens('a', 'b')).rejects.toBe('failed to read auth.json');
  });
});
