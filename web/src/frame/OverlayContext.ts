import { createContext } from 'react';
import type { OverlayContextValue } from './overlayTypes';

export const OverlayContext = createContext<OverlayContextValue | null>(null);
