import { useCallback } from 'react';
import type { MouseEvent } from 'react';
import { getCurrentWindow } from '../platform';

// Presses here work the controls or select text; they never move the window.
const EXEMPT =
  '.convert-preview__content, .convert-modes, .convert-actions, .update-pill, .account-chip, ' +
  'button, a, input, textarea, select, .template-sheet, .win-header';

/** A press on the bare card moves the window, as a press on its title bar does. */
export function useCardDrag(): (e: MouseEvent) => void {
  return useCallback((e: MouseEvent) => {
    if (e.button !== 0 || e.detail > 1) return;
    if (!(e.target instanceof Element) || e.target.closest(EXEMPT) !== null) return;
    getCurrentWindow()
      .startDragging()
      .catch(() => {});
  }, []);
}
