import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../fakeIpc';

const windowOps = ['start_dragging', 'minimize', 'toggle_maximize', 'hide'];

function fake(): FakeIpc {
  return installFakeIpc({
    answers: Object.fromEntries(windowOps.map((op) => [`window.${op}`, { ok: null }])),
  });
}

const opsCalled = (ipc: FakeIpc) => ipc.calls.map((c) => [c.cmd, c.args]);

// The platform is read once per page load, so each user agent gets a fresh module.
async function loadHeader(userAgent = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15') {
  vi.resetModules();
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
  return (await import('../../../web/src/frame')).WindowHeader;
}

afterEach(() => vi.resetModules());

describe('WindowHeader', () => {
  it('shows caption buttons at the right and no traffic lights outside macOS', async () => {
    const WindowHeader = await loadHeader();
    const { container } = render(<WindowHeader title="NV畅格" actions={<button className="win-header__btn">设置</button>} />);
    const bar = container.firstElementChild!;
    expect(bar.className).toBe('win-header win-header--win');
    expect(container.querySelector('.win-header__traffic')).toBeNull();
    const actions = bar.querySelector('.win-header__actions')!;
    expect([...actions.children].map((c) => c.className)).toEqual(['win-header__btn', 'win-header__caption']);
    expect([...actions.querySelectorAll('.win-header__ctl')].map((b) => b.getAttribute('aria-label'))).toEqual([
      '最小化',
      '最大化',
      '关闭',
    ]);
  });

  it('shows three traffic lights at the left and no caption buttons on macOS', async () => {
    const WindowHeader = await loadHeader('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15');
    const { container } = render(<WindowHeader title="NV畅格" />);
    expect(container.firstElementChild!.className).toBe('win-header win-header--mac');
    const lights = container.querySelectorAll('.win-header__traffic button');
    expect([...lights].map((b) => [b.className, b.getAttribute('aria-label')])).toEqual([
      ['tl tl--close', '关闭'],
      ['tl tl--min', '最小化'],
      ['tl tl--max', '最大化'],
    ]);
    expect(container.querySelector('.win-header__caption')).toBeNull();
  });

  it.each([
    ['最小化', 'window.minimize'],
    ['最大化', 'window.toggle_maximize'],
    ['关闭', 'window.hide'],
  ])('%s calls %s on the current window', async (label, cmd) => {
    const WindowHeader = await loadHeader();
    const ipc = fake();
    render(<WindowHeader title="NV畅格" />);
    fireEvent.mouseDown(screen.getByRole('button', { name: label }));
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(opsCalled(ipc)).toEqual([[cmd, { label: 'convert-panel' }]]);
  });

  it('with onClose given, close calls it and does not hide the window', async () => {
    const WindowHeader = await loadHeader();
    const ipc = fake();
    const onClose = vi.fn();
    render(<WindowHeader title="NV畅格" onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(ipc.calls).toEqual([]);
  });

  it('a primary press on the bar drags; a double-click maximises without a second drag', async () => {
    const WindowHeader = await loadHeader();
    const ipc = fake();
    render(<WindowHeader title="NV畅格" />);
    const title = screen.getByText('NV畅格');
    fireEvent.mouseDown(title, { button: 0, detail: 1 });
    fireEvent.mouseDown(title, { button: 0, detail: 2 });
    fireEvent.mouseDown(title, { button: 2, detail: 1 });
    fireEvent.doubleClick(title);
    expect(opsCalled(ipc).map(([cmd]) => cmd)).toEqual(['window.start_dragging', 'window.toggle_maximize']);
  });

  it.each([
    ['an action button', 'Linux', '设置'],
    ['a traffic light', 'Mac OS X', '最小化'],
  ])('a press or double-click on %s neither drags nor maximises', async (_, ua, label) => {
    const WindowHeader = await loadHeader(`Mozilla/5.0 (${ua})`);
    const ipc = fake();
    render(<WindowHeader title="NV畅格" actions={<button aria-label="设置" />} />);
    const button = screen.getByRole('button', { name: label });
    fireEvent.mouseDown(button, { button: 0, detail: 1 });
    fireEvent.doubleClick(button);
    expect(opsCalled(ipc).filter(([cmd]) => cmd !== 'window.minimize')).toEqual([]);
  });

  it('a refused window operation is not reported', async () => {
    const WindowHeader = await loadHeader();
    const ipc = installFakeIpc({ answers: { 'window.minimize': { err: 'window not found' } } });
    render(<WindowHeader title="NV畅格" />);
    fireEvent.click(screen.getByRole('button', { name: '最小化' }));
    await Promise.resolve();
    expect(ipc.calls.map((c) => c.cmd)).toEqual(['window.minimize']);
  });
});
