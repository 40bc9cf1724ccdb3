import { Suspense, useCallback, useMemo, useState, type ReactNode } from 'react';
import { OverlayContext } from './OverlayContext';
import type { OverlayName, OverlayTable } from './overlayTypes';

interface Props {
  overlays: OverlayTable;
  children?: ReactNode;
}

interface OpenState {
  overlay: OverlayName;
  openData: unknown;
  /** Counts openings, so that opening the same overlay again starts it afresh. */
  opening: number;
}

/**
 * One modal overlay at a time for the page: opening one replaces whatever was
 * open (no stack), closing leaves none. The open overlay is rendered after the
 * children, as their sibling, and is mounted afresh on every opening.
 * Its code may load on first use: until then nothing shows.
 */
export function OverlayProvider({ overlays, children }: Props) {
  const [state, setState] = useState<OpenState>({ overlay: 'none', openData: undefined, opening: 0 });
  // Stable for the provider's life, so callers may list them as effect dependencies.
  const open = useCallback(
    (name: OverlayName, data?: unknown) => setState((s) => ({ overlay: name, openData: data, opening: s.opening + 1 })),
    [],
  );
  const close = useCallback(() => setState((s) => (s.overlay === 'none' ? s : { ...s, overlay: 'none' })), []);
  const value = useMemo(
    () => ({ overlay: state.overlay, openData: state.openData, open, close }),
    [state, open, close],
  );
  const Open = state.overlay === 'none' ? undefined : overlays[state.overlay];
  return (
    <OverlayContext.Provider value={value}>
      {children}
      {/* An overlay whose code is still loading shows nothing until it is there. */}
      <Suspense fallback={null}>{Open && <Open key={state.opening} />}</Suspense>
    </OverlayContext.Provider>
  );
}
