import { invokeService } from './ipc';

/** The user's home folder. */
export function homeDir(): Promise<string> {
  return invokeService('path.resolve_directory', { directory: 'home' });
}
