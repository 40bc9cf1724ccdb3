import { act, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { SITE_ORIGIN } from '../../../web/src/lib';
import { ACCESS, frameOf, ok, post, renderOverlay, setupPage } from './harness';
import type { Route } from './harness';

const loginMessage = { type: 'login_success', data: { access_token: 'new-acc', refresh_token: 'new-ref' } };
const loginToken = (reply: ReturnType<typeof ok> | { status: number; json: unknown }): Route => (req) =>
  new URL(req.url).pathname === '/v11/get-login-token' ? reply : undefined;

async function openLogin() {
  const page = setupPage({ signedIn: false });
  const view = await renderOverlay('login');
  const frame = await waitFor(() => frameOf(view.container));
  return { page, view, frame };
}

describe('the login overlay', () => {
  it('shows the login page with the device id and signs in with the pair the page posts', async () => {
    const { page, view, frame } = await openLogin();
    const url = new URL(frame.src);
    expect(url.origin + url.pathname).toBe(`${SITE_ORIGIN}/user/index/login-panel-simple`);
    expect([...url.searchParams.keys()]).toEqual(['embed', 'source', 'device_id']);
    expect(url.searchParams.get('embed')).toBe('1');
    expect(url.searchParams.get('device_id')).toMatch(/^desktop_/);
    expect(frame.title).toBe('NV畅格登录');
    expect(frame.style.height).toBe('420px');
    expect(document.querySelector('.overlay-card--login .overlay-close')).toBeNull();

    await act(async () => post(loginMessage, { source: frame.contentWindow }));
    await waitFor(() => expect(view.openName()).toBe('none'));
    expect(page.store.saved.get('auth.json')).toMatchObject({ token: 'new-acc', refresh_token: 'new-ref' });
    expect(page.ipc.emitted).toContainEqual({ event: 'auth-changed', payload: { token: 'new-acc' } });
  });

  it.each<[string, unknown, { origin?: string; from?: 'other' | 'panel' }]>([
    ['from the http twin', loginMessage, { origin: SITE_ORIGIN.replace('https:', 'http:') }],
    ['from a subdomain', loginMessage, { origin: SITE_ORIGIN.replace('://', '://evil.') }],
    ['from a look-alike host', loginMessage, { origin: `${SITE_ORIGIN}.evil.com` }],
    ['from the opaque origin', loginMessage, { origin: 'null' }],
    ['from another frame of the site', loginMessage, { from: 'other' }],
    ['from the panel window', loginMessage, { from: 'panel' }],
    ['as text', JSON.stringify(loginMessage), {}],
    ['with an unknown type', { ...loginMessage, type: 'login_succeeded' }, {}],
    ['with an empty access token', { type: 'login_success', access_token: '', token: 'x' }, {}],
    ["meant for another overlay", { type: 'purchase_close' }, {}],
  ])('ignores a sign-in %s', async (_, data, { origin, from }) => {
    const { page, view, frame } = await openLogin();
    const other = document.createElement('iframe');
    document.body.appendChild(other);
    const source = from === 'other' ? other.contentWindow : from === 'panel' ? window : frame.contentWindow;
    await act(async () => post(data, { origin, source }));
    await act(async () => {});
    expect(view.openName()).toBe('login');
    expect(page.store.saved.get('auth.json')?.token).toBeUndefined();
    expect(page.ipc.emitted.filter((e) => e.event === 'auth-changed')).toEqual([]);
  });

  it('follows the page height within 420 to 560 and closes on the page’s close message', async () => {
    const { view, frame } = await openLogin();
    const steps: [unknown, string][] = [
      [300, '420px'],
      [480, '480px'],
      [0, '480px'],
      ['abc', '480px'],
      [900, '560px'],
    ];
    for (const [height, expected] of steps) {
      await act(async () => post({ type: 'login_content_height', height }, { source: frame.contentWindow }));
      expect(frame.style.height).toBe(expected);
    }
    await act(async () => post({ type: 'login-modal-closed' }, { source: frame.contentWindow }));
    expect(view.openName()).toBe('none');
  });
});

describe('pages that need a session', () => {
  it('opens the purchase page signed in with a fresh login token', async () => {
    const page = setupPage({ routes: [loginToken(ok({ login_token: 'lt-1' }))] });
    const view = await renderOverlay('purchase');
    const frame = await waitFor(() => frameOf(view.container));
    expect(frame.src).toBe(`${SITE_ORIGIN}/user/index/purchase-panel-simple?login_token=lt-1&source=desktop`);
    const request = page.http.requests.find((r) => r.url.endsWith('/v11/get-login-token'))!;
    expect(request.method).toBe('POST');
    expect(JSON.parse(request.body!)).toEqual({ source: 'desktop' });
    expect(request.headers.authorization).toBe(`Bearer ${ACCESS}`);
    // Hidden under its loading pane until the frame has loaded.
    expect(screen.getByText('购买页加载中...')).toBeTruthy();
    await act(async () => frame.dispatchEvent(new Event('load')));
    expect(screen.queryByText('购买页加载中...')).toBeNull();
    await act(async () => post({ type: 'purchase_content_height', height: 700 }, { source: frame.contentWindow }));
    expect((frame.parentElement as HTMLElement).style.height).toBe('560px');
    await act(async () => post({ type: 'purchase_need_login' }, { source: frame.contentWindow }));
    expect(view.openName()).toBe('login');
  });

  it.each([
    ['refuses', ok(null, { success: false })],
    ['gives an empty token', ok({ login_token: '' })],
    ['answers 500', { status: 500, json: {} }],
  ])('shows the failure text when the server %s, and stays open', async (_, reply) => {
    setupPage({ routes: [loginToken(reply)] });
    const view = await renderOverlay('invite');
    expect(await screen.findByText('登录状态已失效，请重新登录后再试。')).toBeTruthy();
    expect(view.openName()).toBe('invite');
  });

  it('shows the failure text when the login-token request cannot be made', async () => {
    setupPage({ routes: [(req) => (req.url.endsWith('/v11/get-login-token') ? { fail: 'no network' } : undefined)] });
    await renderOverlay('purchase');
    expect(await screen.findByText('登录状态已失效，请重新登录后再购买。')).toBeTruthy();
  });

  it('sends the user to the login overlay when the login-token request finds the session expired', async () => {
    const page = setupPage({
      routes: [(req) => (['/v11/get-login-token', '/v11/refresh-token'].includes(new URL(req.url).pathname) ? { status: 401, json: {} } : undefined)],
    });
    const view = await renderOverlay('invite');
    await waitFor(() => expect(view.openName()).toBe('login'));
    expect(page.store.saved.get('auth.json')?.token).toBeUndefined();
  });

  it('sends a signed-out user to the login overlay', async () => {
    const page = setupPage({ signedIn: false });
    const view = await renderOverlay('templateEditor', { id: 7 });
    await waitFor(() => expect(view.openName()).toBe('login'));
    expect(page.apiCalls()).not.toContain('/v11/get-login-token');
  });

  it('edits a template by id and tells the page when it was saved', async () => {
    setupPage({ routes: [loginToken(ok({ login_token: 'lt-2' }))] });
    const view = await renderOverlay('templateEditor', { id: 7 });
    const frame = await waitFor(() => frameOf(view.container));
    expect(new URL(frame.src).search).toBe('?login_token=lt-2&source=desktop&id=7');
    expect(screen.getByText('编辑模板')).toBeTruthy();
    let updates = 0;
    window.addEventListener('norvu:templates-updated', () => updates++);
    await act(async () => post({ type: 'template_saved_and_use' }, { source: frame.contentWindow }));
    expect(updates).toBe(1);
    expect(view.openName()).toBe('none');
  });

  it('swaps the quota notice for the invitation page on its request', async () => {
    setupPage({ routes: [loginToken(ok({ login_token: 'lt-3' }))] });
    const view = await renderOverlay('quota');
    const frame = frameOf(view.container);
    expect(frame.src).toBe(`${SITE_ORIGIN}/user/index/quota-modal-simple`);
    await act(async () => post({ type: 'quota_modal_open_invite' }, { source: frame.contentWindow }));
    expect(view.openName()).toBe('invite');
    await waitFor(() => expect(frameOf(view.container).src).toContain('/user/index/invite-panel-simple?login_token=lt-3'));
  });
});
