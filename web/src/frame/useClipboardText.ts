import { useCallback } from 'react';
import { invoke } from '../platform';

/** Reads the clipboard's text; a failed read or no text is the empty text. */
export function useClipboardText(): () => Promise<string> {
  return useCallback(async () => {
    try {
      const text = await invoke('read_clipboard_text');
      return typeof text === 'string' ? text : '';
    } catch {
      return '';
    }
  }, []);
}
