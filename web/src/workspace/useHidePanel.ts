import { useCallback } from 'react';
import { invoke } from '../platform';

/** Hides the main panel the native way (it stays alive in the tray). */
export function useHidePanel(): () => void {
  return useCallback(() => void invoke('hide_convert_panel').catch(() => {}), []);
}
