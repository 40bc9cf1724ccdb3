import { useMemo } from 'react';
import { invoke, openPath, pickFolder, revealPath } from '../platform';

/** The native commands the reminder sends besides its geometry. */
export function useReminderCommands() {
  return useMemo(
    () => ({
      openConvertPanel: (autoParseLink: boolean) => invoke('open_convert_panel', { autoParseLink }),
      selectDownloadDir: pickFolder,
      openPath,
      revealPath,
    }),
    [],
  );
}
