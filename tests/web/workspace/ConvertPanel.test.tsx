import { act, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { OverlayProvider } from '../../../web/src/frame';
import { ConvertPanel } from '../../../web/src/workspace/ConvertPanel';
import { installFakeIpc, type Answer } from '../fakeIpc';

// The panel opens its overlays through the page's provider.
const panel = () => (
  <OverlayProvider overlays={{}}>
    <ConvertPanel />
  </OverlayProvider>
);

describe('the version in the panel corner', () => {
  it('shows what get_app_version answers', async () => {
    const ipc = installFakeIpc({ answers: { get_app_version: { ok: '1.0.4' } } });
    render(panel());
    expect(await screen.findByText('v1.0.4')).toBeTruthy();
    expect(ipc.calls.filter((c) => c.cmd === 'get_app_version')).toHaveLength(1);
  });

  it.each<[string, Answer | null]>([
    ['the command fails', { err: '内部错误' }],
    ['the answer is not a version text', { ok: { version: '1.0.4' } }],
    ['there is no native bridge', null],
  ])('is hidden when %s', async (_, answer) => {
    const ipc = answer ? installFakeIpc({ answers: { get_app_version: answer } }) : null;
    const { container } = render(panel());
    if (ipc) await waitFor(() => expect(ipc.calls.some((c) => c.cmd === 'get_app_version')).toBe(true));
    await act(async () => {});
    expect(container.querySelector('.convert-panel__version')).toBeNull();
    expect(screen.getByText('粘贴 AI 回答或分享链接')).toBeTruthy();
  });
});
