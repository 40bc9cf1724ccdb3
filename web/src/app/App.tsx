import { lazy, Suspense, useState, type ComponentType } from 'react';
import { ConvertPanel } from '../workspace';
import { OverlayProvider, useFirstPaintMark, usePreloadAfterPaint } from '../frame';
import { overlays, preloadOverlays } from './overlays';

// The reminder window is small and shown rarely: its code and styles are a
// chunk of their own, fetched on first render. Until then it shows nothing,
// and if the chunk cannot be loaded it stays empty.
const FloatNotify = lazy<ComponentType>(() =>
  import('../reminder').then(
    (m) => ({ default: m.FloatNotify }),
    () => ({ default: () => null }),
  ),
);

// What the main panel opens only on a click: its overlays, small and wanted
// at once when asked for. The answer preview is much larger (Markdown, math,
// code highlighting) and loads with the first answer shown instead: held
// ahead, its code would stay in the page's memory from the first minute on.
function preloadPanelParts() {
  if (window.location.hash !== '#/convert-panel') return;
  preloadOverlays();
}

/**
 * Picks the view by the window's location hash, compared as a whole string.
 * Each window is loaded once with its hash and keeps that view for its life,
 * so the hash is read at the first render and later changes are not followed
 * (a frame in the page that changes the fragment cannot swap the view).
 */
export function App() {
  useFirstPaintMark();
  const [route] = useState(() => window.location.hash);
  usePreloadAfterPaint(preloadPanelParts);
  switch (route) {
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
