// Public surface of this feature; other features import only from here.
import { createContext, createElement, useContext } from 'react';

export interface OverlayContextValue {
  overlay: string;
  openData: unknown;
  open: (name: string, data?: unknown) => void;
  close: () => void;
}

export const OverlayContext = createContext<OverlayContextValue | null>(null);

export function useOverlay(): OverlayContextValue {
  const value = useContext(OverlayContext);
  if (!value) throw new Error('useOverlay 必须在 OverlayProvider 内使用');
  return value;
}

const icon = (size = 16) => createElement('svg', { width: size, height: size, viewBox: '0 0 24 24', 'aria-hidden': true });
export const CloseIcon = ({ size }: { size?: number }) => icon(size);
export const PlusIcon = ({ size }: { size?: number }) => icon(size);
export const EditIcon = ({ size }: { size?: number }) => icon(size);
export const TrashIcon = ({ size }: { size?: number }) => icon(size);
export const DefaultTemplateIcon = ({ size }: { size?: number }) => icon(size);
