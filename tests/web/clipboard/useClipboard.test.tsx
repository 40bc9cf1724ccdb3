import { act, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc } from '../fakeIpc';
import { useClipboard } from '../../../web/src/clipboard/useClipboard';

const role = vi.hoisted(() => ({ mainPanel: true }));
const tracked = vi.hoisted(() => [] as [string, unknown][]);
vi.mock('../../../web/src/clipboard/pageRole', () => ({ isMainPanelPage: () => role.mainPanel }));
vi.mock('../../../web/src/tracking', () => ({
  trackEvent: (event: string, props: unknown) => void tracked.push([event, props]),
}));

const markdown = '# 标题\n- 一项';
const link = 'https://chat.deepseek.com/share/abc';

beforeEach(() => {
  tracked.length = 0;
  role.mainPanel = true;
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('useClipboard', () => {
  it('takes the latest detection at mount as not live and sends no event', async () => {
    installFakeIpc({ answers: { get_latest_clipboard: { ok: { content: `看 ${link}。`, kind: 'link' } } } });
    const { result } = renderHook(() => useClipboard());
    expect(result.current.isReady).toBe(false);
    await waitFor(() => expect(result.current.isReady).toBe(true));
    expect(result.current).toMatchObject({ content: link, kind: 'link', hasNew: true, isLive: false });
    expect(tracked).toEqual([]);
  });

  it.each([
    ['nothing', { ok: null }],
    ['a failure', { err: 'broken' }],
    ['plain text', { ok: { content: '普通的一句话', kind: 'markdown' } }],
    ['a link of no known host', { ok: { content: 'https://example.com/s/1', kind: 'link' } }],
  ])('is ready with no item after %s at mount', async (_name, answer) => {
    installFakeIpc({ answers: { get_latest_clipboard: answer } });
    const { result } = renderHook(() => useClipboard());
    await waitFor(() => expect(result.current.isReady).toBe(true));
    expect(result.current).toMatchObject({ content: '', kind: null, hasNew: false, isLive: false });
  });

  it('accepts live detections that pass the page checks, replaces the older one, and clears', async () => {
    const ipc = installFakeIpc({ answers: { get_latest_clipboard: { ok: null } } });
    const { result } = renderHook(() => useClipboard());
    await waitFor(() => expect(result.current.isReady).toBe(true));

    act(() => ipc.fire('clipboard-detected', { content: markdown, kind: 'markdown' }));
    expect(result.current).toMatchObject({ content: markdown, kind: 'markdown', hasNew: true, isLive: true });
    // Dropped: the page's own checks disagree; the state stays.
    act(() => ipc.fire('clipboard-detected', { content: 'http://chat.deepseek.com/share/x', kind: 'link' }));
    act(() => ipc.fire('clipboard-detected', { content: '**只有粗体**', kind: 'markdown' }));
    expect(result.current.content).toBe(markdown);

    act(() => result.current.clearNew());
    expect(result.current).toMatchObject({ content: markdown, hasNew: false, isLive: true });
    act(() => ipc.fire('clipboard-detected', { content: `${link}看看`, kind: 'link' }));
    expect(result.current).toMatchObject({ content: `${link}看看`, kind: 'link', hasNew: true, isLive: true });
    expect(tracked).toEqual([
      ['desktop_clipboard_detected', { kind: 'markdown' }],
      ['desktop_clipboard_detected', { kind: 'link' }],
    ]);

    act(() => result.current.clear());
    expect(result.current).toMatchObject({ content: '', kind: null, hasNew: false, isLive: false, isReady: true });
  });

  it('sends no usage event in the reminder window', async () => {
    role.mainPanel = false;
    const ipc = installFakeIpc({ answers: { get_latest_clipboard: { ok: null } } });
    const { result } = renderHook(() => useClipboard());
    await waitFor(() => expect(result.current.isReady).toBe(true));
    act(() => ipc.fire('clipboard-detected', { content: markdown, kind: 'markdown' }));
    expect(result.current.hasNew).toBe(true);
    expect(tracked).toEqual([]);
  });

  it('a live item arriving before the query answers is replaced by the later answer', async () => {
    const answer = deferred<unknown>();
    const ipc = installFakeIpc({ answers: { get_latest_clipboard: () => answer.promise } });
    const { result } = renderHook(() => useClipboard());
    await waitFor(() => expect(ipc.listenerCount('clipboard-detected')).toBe(1));
    act(() => ipc.fire('clipboard-detected', { content: markdown, kind: 'markdown' }));
    await act(async () => answer.resolve({ content: link, kind: 'link' }));
    expect(result.current).toMatchObject({ content: link, isLive: false, isReady: true });
  });

  it('an unmount before the query answers leaves no listener and writes nothing', async () => {
    const answer = deferred<unknown>();
    const ipc = installFakeIpc({ answers: { get_latest_clipboard: () => answer.promise } });
    const errors = vi.spyOn(console, 'error');
    const { unmount } = renderHook(() => useClipboard());
    unmount();
    await act(async () => answer.resolve({ content: link, kind: 'link' }));
    expect(ipc.listenerCount('clipboard-detected')).toBe(0);
    expect(errors).not.toHaveBeenCalled();
  });
});
