// Shared set-up of the account pages' tests: a signed-in (or signed-out) page
// with the store and HTTP fakes, and the overlays mounted in a provider.
import { render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { vi } from 'vitest';
import type { OverlayName } from '../../../web/src/frame';
import { SITE_ORIGIN } from '../../../web/src/lib';
import { installFakeIpc } from '../fakeIpc';
import type { FakeIpc } from '../fakeIpc';
import { fakeHttp, fakeStore } from '../fakeServices';
import type { FakeHttp, FakeReply, FakeRequest, FakeStore } from '../fakeServices';

export const ACCESS = 'acc-token';

export type Route = (req: FakeRequest) => FakeReply | Promise<FakeReply> | undefined;

export interface Page {
  ipc: FakeIpc;
  store: FakeStore;
  http: FakeHttp;
  /** Requests to the API, as path and query. */
  apiCalls(): string[];
}

export const ok = (data: unknown, extra: Record<string, unknown> = {}): FakeReply => ({
  json: { success: true, code: 0, message: '', data, ...extra },
});

/** A page with `routes` answering the server (first answer wins; unknown paths 404). */
export function setupPage({ signedIn = true, routes = [] as Route[] } = {}): Page {
  const ipc = installFakeIpc();
  const store = fakeStore(ipc, {
    'auth.json': signedIn ? { device_id: 'desktop_test', token: ACCESS, refresh_token: 'ref-token' } : { device_id: 'desktop_test' },
  });
  const profile: Route = (req) =>
    new URL(req.url).pathname === '/v11/get-user-info' ? ok({ id: 7, username: '小明', phone: '13800000000' }) : undefined;
  const http = fakeHttp(ipc, async (req) => {
    for (const route of [...routes, profile]) {
      const reply = await route(req);
      if (reply) return reply;
    }
    return { status: 404, json: { success: false } };
  });
  const apiCalls = () =>
    http.requests
      .filter((r) => r.url.startsWith(SITE_ORIGIN))
      .map((r) => {
        const url = new URL(r.url);
        return url.pathname + url.search;
      });
  return { ipc, store, http, apiCalls };
}

/**
 * Mounts the overlay table and opens `name` (with the edit menu beside it
 * when asked). The page's modules are loaded afresh, so each test starts
 * with a new session store, as a new page would.
 */
export async function renderOverlay(name: OverlayName, data?: unknown, { editMenu = false } = {}) {
  vi.resetModules();
  const { accountOverlays } = await import('../../../web/src/account');
  const frame = await import('../../../web/src/frame');
  const Provider = frame.OverlayProvider as ComponentType<{ overlays: typeof accountOverlays; children?: ReactNode }>;
  function Opener() {
    const { open, overlay } = frame.useOverlay();
    useEffect(() => open(name, data), [open]);
    return <span data-testid="open-overlay">{overlay}</span>;
  }
  const view = render(
    <Provider overlays={accountOverlays}>
      {/* As in the main panel, which mounts the edit menu beside its overlays. */}
      {editMenu && <frame.EditContextMenu />}
      <Opener />
    </Provider>,
  );
  return { ...view, openName: () => screen.getByTestId('open-overlay').textContent };
}

/** Posts a window message to the panel as if from `source`, with the given origin. */
export function post(data: unknown, { origin = SITE_ORIGIN, source }: { origin?: string; source: Window | null }) {
  window.dispatchEvent(new MessageEvent('message', { data, origin, source }));
}

export function frameOf(container: HTMLElement): HTMLIFrameElement {
  const frame = container.querySelector('iframe');
  if (!frame) throw new Error('no frame');
  return frame;
}
