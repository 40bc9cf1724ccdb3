import type { Monitor } from '../platform';

/** Where the user last left the reminder: the outer top-left corner, physical pixels. */
export interface SavedPosition {
  x: number;
  y: number;
  /** The window's scale factor when the place was recorded; physical pixels mean nothing across a change of it. */
  scaleFactor?: number;
}

export const POSITION_KEY = 'float-notify-position';

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The stored text read as a position; anything malformed counts as none. */
export function parseSavedPosition(text: string | null): SavedPosition | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const { x, y, scaleFactor } = value as Record<string, unknown>;
  if (!finite(x) || !finite(y)) return null;
  if (scaleFactor === undefined) return { x, y };
  if (!finite(scaleFactor) || scaleFactor <= 0) return null;
  return { x, y, scaleFactor };
}

/**
 * Whether a saved place can be used on today's screens: its corner lies on a
 * monitor that exists now, and it was recorded at the scale the window has
 * now. Anything else (a monitor unplugged, a resolution or scale changed)
 * sends the reminder to its default corner rather than off-screen.
 */
export function isUsableOn(saved: SavedPosition, monitors: readonly Monitor[], scaleFactor: number): boolean {
  if (saved.scaleFactor !== undefined && Math.abs(saved.scaleFactor - scaleFactor) > 1e-6) return false;
  return monitors.some(
    (m) =>
      saved.x >= m.position.x &&
      saved.x < m.position.x + m.size.width &&
      saved.y >= m.position.y &&
      saved.y < m.position.y + m.size.height,
  );
}

export function readSavedPosition(): SavedPosition | null {
  try {
    return parseSavedPosition(window.localStorage.getItem(POSITION_KEY));
  } catch {
    return null;
  }
}

export function writeSavedPosition(position: SavedPosition): void {
  if (!finite(position.x) || !finite(position.y)) return;
  try {
    window.localStorage.setItem(POSITION_KEY, JSON.stringify(position));
  } catch {
    // A full or refused storage only costs the remembered place.
  }
}
