import { lazy, Suspense } from 'react';
import { ConvertPanel } from '../workspace/ConvertPanel';
import { OverlayProvider } from '.';
import type { OverlayTable } from '.';
import { useFirstPaintMark } from './useFirstPaintMark';

const overlays: OverlayTable = {};

const FloatNotify = lazy(() =>
  import('../reminder/FloatNotify').then((m) => ({ default: m.FloatNotify })),
);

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
