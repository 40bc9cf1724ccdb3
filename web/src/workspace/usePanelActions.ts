import { useCallback } from 'react';
import { invoke, openUrl } from '../platform';

// Failures of these change nothing and show nothing: the user simply tries again.
const ignore = () => {};

/** The native doors of the panel's buttons: open and reveal a file, pick a folder, open a URL. */
export function usePanelActions() {
  const openFile = useCallback((path: string) => void invoke('open_path', { path }).catch(ignore), []);
  const revealFile = useCallback((path: string) => void invoke('reveal_path', { path }).catch(ignore), []);
  const openInBrowser = useCallback((url: string) => void openUrl(url).catch(ignore), []);
  const pickFolder = useCallback(
    (currentDir: string | null): Promise<string | null> =>
      invoke('select_download_dir', { currentDir }).then(
        (dir) => (typeof dir === 'string' && dir !== '' ? dir : null),
        () => null,
      ),
    [],
  );
  return { openFile, revealFile, openInBrowser, pickFolder };
}
