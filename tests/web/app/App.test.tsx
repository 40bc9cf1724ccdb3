import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { App } from '../../../web/src/app/App';
import { installFakeIpc } from '../fakeIpc';

function renderAt(hash: string) {
  history.replaceState(null, '', `/${hash}`);
  return render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

describe('routes', () => {
  it('the main panel hash shows the panel with its title bar', async () => {
    installFakeIpc();
    const { container } = renderAt('#/convert-panel');
    expect(await screen.findByText('导出格式')).toBeTruthy();
    expect(container.querySelector('.win-header .win-header__title')?.textContent).toBe('NV畅格');
  });

  it('the panel\'s gear opens the settings overlay from the panel\'s overlay table', async () => {
    installFakeIpc({ answers: { get_app_version: { ok: '1.0.4' } } });
    const { container } = renderAt('#/convert-panel');
    fireEvent.click(screen.getByRole('button', { name: '设置' }));
    // The overlay's code loads as a chunk of its own.
    await waitFor(() => expect(container.querySelector('.overlay-card.settings-modal')).not.toBeNull());
    expect(await screen.findByText('v1.0.4', { selector: '.settings-version' })).toBeTruthy();
    fireEvent.click(container.querySelector('.overlay-close')!);
    expect(container.querySelector('.overlay-card')).toBeNull();
  });

  it('the reminder hash shows the reminder card once its chunk has loaded', async () => {
    installFakeIpc({
      label: 'float-notify',
      answers: { get_latest_clipboard: { ok: { content: '# 回答\n\n- 一\n- 二\n', kind: 'markdown' } } },
    });
    const { container } = renderAt('#/float-notify');
    expect(await screen.findByText('检测到 AI 回答，可转换为文档')).toBeTruthy();
    expect(container.querySelector('.win-header')).toBeNull();
  });

  it.each(['', '#', '#/', '#/convert-panel/', '#/Convert-Panel', '#/float-notify?x=1', '#/settings'])(
    'any other hash renders nothing: "%s"',
    async (hash) => {
      installFakeIpc();
      const { container } = renderAt(hash);
      await act(async () => {});
      expect(container.innerHTML).toBe('');
    },
  );

  it('a window keeps the view it was loaded with when the hash changes later', async () => {
    installFakeIpc();
    const { container, rerender } = renderAt('#/convert-panel');
    await act(async () => {
      window.location.hash = '#/float-notify';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    // A later render of the page (any state change) still shows the panel.
    rerender(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    expect(container.querySelector('.convert-panel')).not.toBeNull();
    expect(screen.queryByText(/检测到 AI 回答/)).toBeNull();
  });
});

describe('first paint', () => {
  it('is marked once, after the second frame, even in strict mode', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    try {
      const ipc = installFakeIpc();
      renderAt('#/convert-panel');
      vi.advanceTimersToNextFrame();
      expect(ipc.marks).toEqual([]);
      vi.advanceTimersToNextFrame();
      expect(ipc.marks).toEqual(['first-paint']);
      for (let i = 0; i < 5; i++) vi.advanceTimersToNextFrame();
      expect(ipc.marks).toEqual(['first-paint']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the reminder chunk', () => {
  it('leaves the reminder window empty, without an error, when it cannot be loaded', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.resetModules();
    vi.doMock('../../../web/src/reminder', () => {
      throw new Error('Failed to fetch dynamically imported module');
    });
    try {
      const { App: FreshApp } = await import('../../../web/src/app/App');
      installFakeIpc({ label: 'float-notify' });
      history.replaceState(null, '', '/#/float-notify');
      const { container } = render(<FreshApp />);
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      expect(container.innerHTML).toBe('');
      expect(logged).not.toHaveBeenCalled();
    } finally {
      vi.doUnmock('../../../web/src/reminder');
      vi.resetModules();
    }
  });
});

describe('code fetched after the first paint', () => {
  it('brings in the overlays ahead, and leaves the preview until an answer is shown', async () => {
    const imported: string[] = [];
    vi.resetModules();
    vi.doMock('../../../web/src/account', async (original) => {
      imported.push('account');
      return original();
    });
    vi.doMock('../../../web/src/workspace/preview', async (original) => {
      imported.push('preview');
      return original();
    });
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
    try {
      const { App: FreshApp } = await import('../../../web/src/app/App');
      installFakeIpc();
      history.replaceState(null, '', '/#/convert-panel');
      render(<FreshApp />);
      vi.advanceTimersToNextFrame();
      vi.advanceTimersToNextFrame();
      vi.runOnlyPendingTimers();
      await vi.dynamicImportSettled();
      expect(imported).toEqual(['account']);
    } finally {
      vi.useRealTimers();
      vi.doUnmock('../../../web/src/account');
      vi.doUnmock('../../../web/src/workspace/preview');
      vi.resetModules();
    }
  });
});
