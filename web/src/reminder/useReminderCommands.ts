import { useMemo } from 'react';
import { invoke } from '../platform';

/** The native commands the reminder sends besides its geometry. */
export function useReminderCommands() {
  return useMemo(
    () => ({
      openConvertPanel: (autoParseLink: boolean) => invoke('open_convert_panel', { autoParseLink }),
      selectDownloadDir: (currentDir: string | null) => invoke('select_download_dir', { currentDir }),
      openPath: (path: string) => invoke('open_path', { path }),
      revealPath: (path: string) => invoke('reveal_path', { path }),
    }),
    [],
  );
}
