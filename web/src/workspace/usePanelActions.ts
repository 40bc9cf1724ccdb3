import { openPath, openUrl, pickFolder, revealPath } from '../platform';

// Failures of these change nothing and show nothing: the user simply tries again.
const ignore = () => {};

const actions = {
  openFile: (path: string) => void openPath(path),
  revealFile: (path: string) => void revealPath(path),
  openInBrowser: (url: string) => void openUrl(url).catch(ignore),
  pickFolder,
};

/** The native doors of the panel's buttons: open and reveal a file, pick a folder, open a URL. */
export function usePanelActions() {
  return actions;
}
