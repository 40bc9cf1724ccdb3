import { useCallback } from 'react';
import { invoke } from '../platform';

/** Asks the user for a folder; null when they cancel or the picker fails. */
export function useFolderPicker(): (currentDir: string | null) => Promise<string | null> {
  return useCallback(async (currentDir: string | null) => {
    try {
      const picked = await invoke('select_download_dir', { currentDir });
      return typeof picked === 'string' && picked !== '' ? picked : null;
    } catch {
      return null;
    }
  }, []);
}
