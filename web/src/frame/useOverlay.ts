import { useContext } from 'react';
import { OverlayContext } from './OverlayContext';
import type { OverlayContextValue } from './overlayTypes';

/** The page's overlay state and its `open`/`close`; only inside an `OverlayProvider`. */
export function useOverlay(): OverlayContextValue {
  const value = useContext(OverlayContext);
  if (!value) throw new Error('useOverlay 必须在 OverlayProvider 内使用');
  return value;
}
