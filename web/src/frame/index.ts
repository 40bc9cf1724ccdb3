// Public surface of this feature; other features import only from here.
export { OverlayProvider } from './OverlayProvider';
export { useOverlay } from './useOverlay';
export { OverlayCard } from './OverlayCard';
export type { OverlayName, OverlayTable, OverlayContextValue } from './overlayTypes';
export { WindowHeader } from './WindowHeader';
export { EditContextMenu } from './EditContextMenu';
export { useFirstPaintMark } from './useFirstPaintMark';
export { usePreloadAfterPaint } from './usePreloadAfterPaint';
export * from './icons';
