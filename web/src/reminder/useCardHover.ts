import type { Dispatch, MouseEvent } from 'react';
import type { CycleAction } from './useReminderCycle';

// A press on these is the control's own, never the start of a drag.
const NO_DRAG = 'button, select, input, a, [role="button"]';

interface CardHoverInputs {
  isHovered: boolean;
  dispatch: Dispatch<CycleAction>;
  /** The pointer came to rest on the card. */
  onRest: () => void;
  /** The pointer left the card. */
  onLeave: () => void;
  /** Moves the window with the pointer; settles when the move is over. */
  startDrag: () => Promise<void>;
}

/**
 * The card's pointer handlers: when the pointer counts as resting on it, and
 * the press that moves the window.
 */
export function useCardHover({ isHovered, dispatch, onRest, onLeave, startDrag }: CardHoverInputs) {
  // The window system's drag takes the button release away from the page, so
  // after a drag the web view may go on reporting the primary button as held
  // and send an enter without a leave. An enter with the button held is not
  // the pointer resting on the card; a later plain move over it is.
  const onPointerOver = (e: MouseEvent<HTMLDivElement>) => {
    if (isHovered || (e.buttons & 1) !== 0) return;
    dispatch({ type: 'hovered', hovered: true });
    onRest();
  };
  const onMouseLeave = () => {
    dispatch({ type: 'hovered', hovered: false });
    onLeave();
  };

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || e.detail > 1) return;
    if (e.target instanceof Element && e.target.closest(NO_DRAG)) return;
    void startDrag().finally(() => dispatch({ type: 'hovered', hovered: false }));
  };

  return { onMouseEnter: onPointerOver, onMouseMove: onPointerOver, onMouseLeave, onMouseDown };
}
