import { lazy, Suspense } from 'react';
import { accountOverlays } from '../account';
import { ConvertPanel } from '../workspace/ConvertPanel';
import { OverlayProvider } from '.';
import type { OverlayTable } from '.';
import { useFirstPaintMark } from './useFirstPaintMark';

// The main panel's overlays, by name.
const overlays: OverlayTable = { ...accountOverlays };

// The reminder window is small and shown rarely: its code and styles are a
// chunk of their own, fetched on first render. Until then it shows nothing.
const FloatNotify = lazy(() =>
  import('../reminder/FloatNotify').then((m) => ({ default: m.FloatNotify })),
);

/**
 * Picks the view by the window's location hash, compared as a whole string.
 * Each window is loaded once with its hash and keeps that view for its life,
 * so the hash is read at render and later changes are not followed.
 */
export function App() {
  useFirstPaintMark();
  switch (window.location.hash) {
    case '#/convert-panel':
      return (
        <OverlayProvider overlays={overlays}>
          <ConvertPanel />
        </OverlayProvider>
      );
    case '#/float-notify':
      return (
        <Suspense fallback={null}>
          <FloatNotify />
        </Suspense>
      );
    default:
      return null;
  }
}
