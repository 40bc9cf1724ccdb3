import { describe, expect, it } from 'vitest';
import { Store, fetch } from '../../../web/src/platform';
import { installFakeIpc } from '../fakeIpc';
import { fakeHttp, fakeStore } from '../fakeServices';

describe('the page tests own service fakes', () => {
  it('a store keeps unsaved changes apart from what was saved', async () => {
    const ipc = installFakeIpc();
    const files = fakeStore(ipc, { 'settings.json': { a: 1 } });
    const store = await Store.load('settings.json');
    expect(await store.get('a')).toBe(1);
    await store.set('b', 2);
    expect(files.saved.get('settings.json')).toEqual({ a: 1 });
    await store.save();
    expect(files.saved.get('settings.json')).toEqual({ a: 1, b: 2 });
  });

  it('a request reaches the handler with its body, and its answer the page', async () => {
    const ipc = installFakeIpc();
    const http = fakeHttp(ipc, (req) => ({ status: 201, json: { echo: JSON.parse(req.body!) } }));
    const res = await fetch('https://www.norvu.cn/v11/x', { method: 'POST', body: JSON.stringify({ n: 1 }) });
    expect(res.status).toBe(201);
    expect(await res.json()).toEqual({ echo: { n: 1 } });
    expect(http.requests[0]).toMatchObject({ method: 'POST', url: 'https://www.norvu.cn/v11/x' });
  });
});
