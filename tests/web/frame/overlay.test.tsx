import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { OverlayCard, OverlayProvider, useOverlay, type OverlayName } from '../../../web/src/frame';
import { overlayApi as api, OverlayProbe } from './overlayProbe';

// Each test overlay shows its name and the data it was opened with.
function card(name: string, hideClose = false) {
  return function Overlay() {
    const { close } = useOverlay();
    return (
      <OverlayCard onClose={close} hideClose={hideClose} className={`${name}-modal`}>
        <p>{name}</p>
        <input aria-label="field" />
      </OverlayCard>
    );
  };
}

const overlays = {
  login: card('login', true),
  account: card('account'),
  quota: card('quota', true),
  purchase: card('purchase', true),
  settings: card('settings'),
  templateEditor: card('templateEditor', true),
};

function renderProvider() {
  return render(
    <OverlayProvider overlays={overlays}>
      <OverlayProbe />
    </OverlayProvider>,
  );
}

const openOverlay = (name: OverlayName, data?: unknown) => act(() => api.open(name, data));
const shown = () => screen.getByTestId('open').textContent;

describe('the overlay system', () => {
  it('throws its message when used outside the provider', () => {
    // React reports the thrown render error on the console as well.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const onError = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', onError);
    try {
      expect(() => render(<OverlayProbe />)).toThrow('useOverlay 必须在 OverlayProvider 内使用');
    } finally {
      window.removeEventListener('error', onError);
    }
  });

  it('renders the children and, as their sibling, only the open overlay', () => {
    const { container } = renderProvider();
    expect(container.querySelector('.overlay-card')).toBeNull();
    openOverlay('settings');
    expect(container.children[1]?.className).toBe('overlay-backdrop');
    expect(container.querySelector('.overlay-card')?.className).toBe('overlay-card settings-modal');
    // A name without an entry shows nothing.
    openOverlay('invite');
    expect(shown()).toBe('invite');
    expect(container.querySelector('.overlay-card')).toBeNull();
  });

  it('replaces the open overlay without a stack: closing purchase opened from quota shows none', () => {
    renderProvider();
    openOverlay('quota');
    openOverlay('purchase');
    expect(screen.queryByText('quota')).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(shown()).toBe('none');
    expect(screen.queryByText('quota')).toBeNull();
  });

  it('keeps openData after close until the next open replaces it', () => {
    renderProvider();
    openOverlay('templateEditor', { id: 7 });
    act(() => api.close());
    expect(api.openData).toEqual({ id: 7 });
    openOverlay('settings');
    expect(api.openData).toBeUndefined();
  });

  it('keeps open and close the same functions across renders', () => {
    renderProvider();
    const { open, close } = api;
    openOverlay('account');
    act(() => api.close());
    expect(api.open).toBe(open);
    expect(api.close).toBe(close);
  });

  it('closes on a press on the backdrop, not on one inside the card', () => {
    const { container } = renderProvider();
    openOverlay('account');
    // Pressed inside, released over the backdrop: stays.
    fireEvent.mouseDown(screen.getByLabelText('field'));
    fireEvent.mouseUp(container.querySelector('.overlay-backdrop')!);
    expect(shown()).toBe('account');
    // Pressed on the backdrop (any button), released over the card: closes at the press.
    fireEvent.mouseDown(container.querySelector('.overlay-backdrop')!, { button: 2 });
    expect(shown()).toBe('none');
  });

  it.each(['login', 'settings'] as const)('Escape closes %s, with or without a close button', (name) => {
    renderProvider();
    openOverlay(name);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(shown()).toBe('none');
  });

  it('a key consumed inside the card does not close it', () => {
    renderProvider();
    openOverlay('account');
    const field = screen.getByLabelText('field');
    field.addEventListener('keydown', (e) => e.stopPropagation());
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(shown()).toBe('account');
  });

  it.each([
    ['account', true],
    ['settings', true],
    ['login', false],
  ] as const)('the %s overlay shows a close button: %s', (name, hasClose) => {
    renderProvider();
    openOverlay(name);
    const button = screen.queryByRole('button', { name: '关闭' });
    expect(button !== null).toBe(hasClose);
    if (button) {
      expect(button.className).toBe('overlay-close');
      expect(button.parentElement?.firstElementChild).toBe(button);
      fireEvent.click(button);
      expect(shown()).toBe('none');
    }
  });

  it('starts an overlay afresh on every opening', () => {
    renderProvider();
    openOverlay('account');
    fireEvent.change(screen.getByLabelText('field'), { target: { value: '草稿' } });
    openOverlay('account');
    expect((screen.getByLabelText('field') as HTMLInputElement).value).toBe('');
  });
});
