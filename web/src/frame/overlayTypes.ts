import type { ComponentType } from 'react';

/** The overlays of the main panel; "none" when none is open. */
export type OverlayName = 'none' | 'login' | 'account' | 'purchase' | 'quota' | 'invite' | 'templateEditor' | 'settings';

/** Which component each overlay name shows (rendered without properties). */
export type OverlayTable = Partial<Record<Exclude<OverlayName, 'none'>, ComponentType>>;

export interface OverlayContextValue {
  overlay: OverlayName;
  /** The data given with the last `open`; kept after `close` until the next `open`. */
  openData: unknown;
  open(name: OverlayName, data?: unknown): void;
  close(): void;
}
