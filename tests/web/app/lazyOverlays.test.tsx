import { act, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { OverlayProvider } from '../../../web/src/frame';
import { overlays } from '../../../web/src/app/overlays';
import { installFakeIpc } from '../fakeIpc';
import { overlayApi as api, OverlayProbe } from '../frame/overlayProbe';

// The account overlays' chunk cannot be loaded (as a broken asset would fail).
vi.mock('../../../web/src/account', () => {
  throw new Error('chunk failed to load');
});

describe('overlays loaded on first opening', () => {
  it('an overlay whose code cannot be loaded shows nothing; the panel and the other overlays carry on', async () => {
    installFakeIpc({ answers: { get_app_version: { ok: '1.0.4' }, get_default_download_dir: { ok: '/home/u' } } });
    const { container } = render(
      <OverlayProvider overlays={overlays}>
        <OverlayProbe />
      </OverlayProvider>,
    );
    await act(async () => api.open('login'));
    await act(async () => {});
    expect(screen.getByTestId('open').textContent).toBe('login');
    expect(container.querySelector('.overlay-card')).toBeNull();

    act(() => api.open('settings'));
    await waitFor(() => expect(container.querySelector('.overlay-card.settings-modal')).not.toBeNull());
    expect(screen.getByTestId('open').textContent).toBe('settings');
  });
});
