import { useLayoutEffect } from 'react';
import { useOverlay } from '../../../web/src/frame';

/** The overlay API as the probe last saw it, for tests to open and close overlays with. */
export let overlayApi: ReturnType<typeof useOverlay>;

/** Rendered inside an OverlayProvider: hands its API out and shows which overlay is open. */
export function OverlayProbe() {
  const value = useOverlay();
  useLayoutEffect(() => {
    overlayApi = value;
  });
  return <span data-testid="open">{value.overlay}</span>;
}
