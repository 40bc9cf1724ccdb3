import { render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeIpc } from '../fakeIpc';

describe('the reminder window\'s page', () => {
  it('shows the card and loads none of the main panel\'s code', async () => {
    const imported: string[] = [];
    vi.resetModules();
    vi.doMock('../../../web/src/workspace', async (original) => {
      imported.push('workspace');
      return original();
    });
    vi.doMock('../../../web/src/app/App', async (original) => {
      imported.push('app');
      return original();
    });
    try {
      const { App } = await import('../../../web/src/app/ReminderApp');
      installFakeIpc({
        label: 'float-notify',
        answers: { get_latest_clipboard: { ok: { content: '# 回答\n\n- 一\n- 二\n', kind: 'markdown' } } },
      });
      history.replaceState(null, '', '/#/float-notify');
      const { container } = render(
        <StrictMode>
          <App />
        </StrictMode>,
      );
      expect(await screen.findByText('检测到 AI 回答，可转换为文档')).toBeTruthy();
      expect(container.querySelector('.win-header')).toBeNull();
      expect(imported).toEqual([]);
    } finally {
      vi.doUnmock('../../../web/src/workspace');
      vi.doUnmock('../../../web/src/app/App');
      vi.resetModules();
    }
  });
});
