import { useMemo } from 'react';
import { getCurrentWindow } from '../platform';

export interface WindowControls {
  startDragging(): void;
  minimize(): void;
  toggleMaximize(): void;
  hide(): void;
}

// A refused window operation simply has no effect: nothing to tell the user.
const ignore = () => {};

/** The window operations of the page's own window, fire and forget. */
export function useWindowControls(): WindowControls {
  return useMemo(() => {
    const win = () => getCurrentWindow();
    return {
      startDragging: () => void win().startDragging().catch(ignore),
      minimize: () => void win().minimize().catch(ignore),
      toggleMaximize: () => void win().toggleMaximize().catch(ignore),
      hide: () => void win().hide().catch(ignore),
    };
  }, []);
}
