import { useReducer, type Dispatch } from 'react';
import type { FormatKey } from '../platform';

export const COUNTDOWN_START = 5;

/** What one detection's card holds from its arrival until it is hidden or replaced. */
export interface CycleState {
  /** Counts the detections shown; a new one is a new cycle. */
  cycle: number;
  isVisible: boolean;
  secondsLeft: number;
  isHovered: boolean;
  /** The user (or an outcome) has taken over: no countdown, the quick area as chosen. */
  hasInteracted: boolean;
  /** Whether the quick area is open once taken over. */
  expandedChoice: boolean;
  /** The user's own format and folder in this cycle; null follows the stored setting. */
  formatChoice: FormatKey | null;
  folderChoice: string | null;
  linkParseStarted: boolean;
  /** A link's conversion waits for its parse. */
  linkConvertPending: boolean;
  /** The parsed link's answer, converted once. */
  linkAnswer: { text: string } | null;
  localError: string | null;
}

export type CycleAction =
  | { type: 'detected' }
  | { type: 'hidden' }
  | { type: 'tick' }
  | { type: 'hovered'; hovered: boolean }
  | { type: 'takenOver'; expanded: boolean }
  | { type: 'formatChosen'; format: FormatKey }
  | { type: 'folderChosen'; folder: string }
  | { type: 'linkConversionAsked' }
  | { type: 'linkParsed'; text: string }
  | { type: 'linkParseFailed'; error: string }
  | { type: 'error'; error: string | null };

const initial: CycleState = {
  cycle: 0,
  isVisible: false,
  secondsLeft: COUNTDOWN_START,
  isHovered: false,
  hasInteracted: false,
  expandedChoice: false,
  formatChoice: null,
  folderChoice: null,
  linkParseStarted: false,
  linkConvertPending: false,
  linkAnswer: null,
  localError: null,
};

// An action that changes nothing keeps the state as it was, so it renders nothing again.
function patch(state: CycleState, changes: Partial<CycleState>): CycleState {
  const keys = Object.keys(changes) as (keyof CycleState)[];
  return keys.every((key) => state[key] === changes[key]) ? state : { ...state, ...changes };
}

export function reminderCycle(state: CycleState, action: CycleAction): CycleState {
  switch (action.type) {
    case 'detected':
      // Everything of the last cycle goes; only the count goes on.
      return { ...initial, cycle: state.cycle + 1, isVisible: true };
    case 'hidden':
      return patch(state, {
        isVisible: false,
        hasInteracted: false,
        expandedChoice: false,
        linkConvertPending: false,
        linkParseStarted: false,
      });
    case 'tick':
      return { ...state, secondsLeft: state.secondsLeft - 1 };
    case 'hovered':
      return patch(state, { isHovered: action.hovered });
    case 'takenOver':
      return patch(state, { hasInteracted: true, expandedChoice: action.expanded });
    case 'formatChosen':
      return patch(state, { formatChoice: action.format });
    case 'folderChosen':
      return patch(state, { folderChoice: action.folder });
    case 'linkConversionAsked':
      return patch(state, { linkConvertPending: true, linkParseStarted: true });
    case 'linkParsed':
      return action.text.trim()
        ? { ...state, linkConvertPending: false, linkAnswer: { text: action.text } }
        : patch(state, { linkConvertPending: false });
    case 'linkParseFailed':
      return patch(state, { linkConvertPending: false, localError: action.error });
    case 'error':
      return patch(state, { localError: action.error });
  }
}

/** The reminder's cycle: one state, reset as a whole when a new detection arrives. */
export function useReminderCycle(): [CycleState, Dispatch<CycleAction>] {
  return useReducer(reminderCycle, initial);
}
