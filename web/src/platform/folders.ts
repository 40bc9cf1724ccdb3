import { invoke } from './ipc';

// Failures of these change nothing and show nothing: the user simply tries again.
const ignore = () => {};

/** Opens a file (or folder) in its default application; never rejects. */
export function openPath(path: string): Promise<void> {
  return invoke('open_path', { path }).then(ignore, ignore);
}

/** Shows a file in its folder in the file manager; never rejects. */
export function revealPath(path: string): Promise<void> {
  return invoke('reveal_path', { path }).then(ignore, ignore);
}

/** Asks the user for a folder, starting at `currentDir`; null when they cancel or the picker fails. */
export async function pickFolder(currentDir: string | null): Promise<string | null> {
  try {
    const picked = await invoke('select_download_dir', { currentDir });
    return typeof picked === 'string' && picked !== '' ? picked : null;
  } catch {
    return null;
  }
}
