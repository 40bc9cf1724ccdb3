import { useRef, type Dispatch, type MouseEvent } from 'react';
import type { CycleAction } from './useReminderCycle';

// A press on these is the control's own, never the start of a drag.
const NO_DRAG = 'button, select, input, a, [role="button"]';

interface CardHoverInputs {
  dispatch: Dispatch<CycleAction>;
  /** The pointer came to rest on the card. */
  onRest: () => void;
  /** The pointer left the card. */
  onLeave: () => void;
  /** Moves the window with the pointer; settles when the platform's drag request returns. */
  startDrag: () => Promise<void>;
  /** Any pointer event on the card (the end of a drag waits for one). */
  pointerSeen: () => void;
}

/**
 * The card's pointer handlers: when the pointer counts as resting on it, and
 * the press that moves the window.
 */
export function useCardHover({ dispatch, onRest, onLeave, startDrag, pointerSeen }: CardHoverInputs) {
  // Only an enter and a leave say where the pointer is; the end of a drag
  // counts as leaving. The window system's drag takes the button release
  // away from the page, so afterwards the web view may go on reporting the
  // primary button as held: an enter with a button state that no press on
  // the card began is set aside, and a later move whose state is plain again
  // stands for it.
  const pressed = useRef(false);
  const enterSetAside = useRef(false);
  const staleButton = (e: MouseEvent<HTMLDivElement>) => (e.buttons & 1) !== 0 && !pressed.current;
  const rest = () => {
    dispatch({ type: 'hovered', hovered: true });
    onRest();
  };

  const onMouseEnter = (e: MouseEvent<HTMLDivElement>) => {
    pointerSeen();
    if (staleButton(e)) enterSetAside.current = true;
    else rest();
  };
  const onMouseMove = (e: MouseEvent<HTMLDivElement>) => {
    pointerSeen();
    if (!enterSetAside.current || staleButton(e)) return;
    enterSetAside.current = false;
    rest();
  };
  const onMouseLeave = () => {
    pointerSeen();
    enterSetAside.current = false;
    dispatch({ type: 'hovered', hovered: false });
    onLeave();
  };
  const onMouseUp = () => {
    pointerSeen();
    pressed.current = false;
  };

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    pointerSeen();
    if (e.button !== 0) return;
    pressed.current = true;
    if (e.detail > 1) return;
    if (e.target instanceof Element && e.target.closest(NO_DRAG)) return;
    void startDrag().finally(() => {
      // The window system took the release.
      pressed.current = false;
      dispatch({ type: 'hovered', hovered: false });
    });
  };

  return { onMouseEnter, onMouseMove, onMouseLeave, onMouseUp, onMouseDown };
}
