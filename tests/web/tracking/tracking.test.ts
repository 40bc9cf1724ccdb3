import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../fakeIpc';
import { fakeStore, type FakeStore } from '../fakeServices';
import { fakeProduct, origin, type FakeProduct } from '../api/fakeProductServer';

let ipc: FakeIpc;
let store: FakeStore;
let server: FakeProduct;
let tracking: typeof import('../../../web/src/tracking');

// A fresh page (its own session id and markers flag) on the same store files.
async function newPage(files?: FakeStore) {
  vi.resetModules();
  const saved = files ? Object.fromEntries(files.saved) : { 'auth.json': { device_id: 'desktop_d' } };
  ipc = installFakeIpc();
  store = fakeStore(ipc, saved);
  server = fakeProduct(ipc);
  ipc.answer('get_app_version', { ok: '1.0.4' });
  tracking = await import('../../../web/src/tracking');
}

type Sent = { event: string; platform: number; user_id: number; session_id: string; properties: Record<string, unknown> };
const sent = () => server.to('/v11/log').map((r) => JSON.parse(r.body!) as Sent);
const events = () => sent().map((e) => e.event).sort();

afterEach(() => vi.useRealTimers());

describe('trackEvent', () => {
  it('posts the event with its keys in order, no token, and the page session id', async () => {
    await newPage();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit');
    tracking.setTrackingUserId(42);
    tracking.trackEvent('desktop_convert_fail', { format: 'pdf', reason: 'quota' });
    tracking.trackEvent('desktop_convert', { format: 'pdf' });
    await vi.waitFor(() => expect(sent()).toHaveLength(2));
    const request = server.to('/v11/log')[0];
    expect(request.url).toBe(`${origin}/v11/log`);
    expect(request.method).toBe('POST');
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.headers.authorization).toBeUndefined();
    const [first, second] = sent();
    expect(Object.keys(first)).toEqual(['event', 'platform', 'user_id', 'session_id', 'properties']);
    expect(first).toMatchObject({ event: 'desktop_convert_fail', platform: 5, user_id: 42 });
    expect(first.session_id).toMatch(/^sess_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(second.session_id).toBe(first.session_id);
    expect(Object.keys(first.properties)).toEqual(['device_id', 'os', 'app_version', 'format', 'reason']);
    expect(first.properties).toEqual({ device_id: 'desktop_d', os: 'macos', app_version: '1.0.4', format: 'pdf', reason: 'quota' });
    // The version is asked once for the page.
    expect(ipc.calls.filter((c) => c.cmd === 'get_app_version')).toHaveLength(1);

    const firstSession = first.session_id;
    await newPage();
    tracking.trackEvent('desktop_active');
    await vi.waitFor(() => expect(sent()).toHaveLength(1));
    expect(sent()[0].session_id).not.toBe(firstSession);
  });

  it.each([
    ['the log answers 500', { status: 500, text: 'oops' }],
    ['the log answers 401', { status: 401, json: {} }],
    ['the log cannot be reached', { fail: 'error sending request' }],
  ])('never fails, renews or signs out when %s; a failed version is sent as ""', async (_, reply) => {
    await newPage();
    ipc.answer('get_app_version', { err: 'no version' });
    server.answer('/v11/log', () => reply);
    // (An unhandled rejection would fail the run.)
    expect(tracking.trackEvent('desktop_parse_link', { ok: false })).toBeUndefined();
    await vi.waitFor(() => expect(server.to('/v11/log')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 10));
    expect(server.requests).toHaveLength(1);
    expect(JSON.parse(server.requests[0].body!).properties.app_version).toBe('');
  });
});

describe('install and daily markers', () => {
  it('first start sends both once; the same day neither; the next local day only the activity', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 9, 23, 59, 30));
    await newPage();
    tracking.trackInstallAndActive();
    tracking.trackInstallAndActive();
    await vi.waitFor(() => expect(events()).toEqual(['desktop_active', 'desktop_install']));
    await vi.waitFor(() => expect(store.saved.get('track.json')).toEqual({ installed: true, last_active: '2026-03-09' }));

    await newPage(store);
    tracking.trackInstallAndActive();
    await vi.waitFor(() => expect(ipc.calls.some((c) => c.cmd === 'store.save')).toBe(true));
    await new Promise((r) => setTimeout(r, 10));
    expect(events()).toEqual([]);

    vi.setSystemTime(new Date(2026, 2, 10, 0, 0, 5));
    await newPage(store);
    tracking.trackInstallAndActive();
    await vi.waitFor(() => expect(store.saved.get('track.json')).toEqual({ installed: true, last_active: '2026-03-10' }));
    await vi.waitFor(() => expect(events()).toEqual(['desktop_active']));
  });

  it('sends the events again at the next start when the save failed, and shows nothing', async () => {
    await newPage();
    ipc.answer('store.save', { err: 'disk full' });
    tracking.trackInstallAndActive();
    await vi.waitFor(() => expect(events()).toEqual(['desktop_active', 'desktop_install']));
    expect(store.saved.has('track.json')).toBe(false);
    await newPage(store);
    tracking.trackInstallAndActive();
    await vi.waitFor(() => expect(events()).toEqual(['desktop_active', 'desktop_install']));
  });
});
