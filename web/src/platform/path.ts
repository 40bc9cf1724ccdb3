import { invokeRaw as invoke } from './ipc';

/** The user's home folder. */
export function homeDir(): Promise<string> {
  return invoke<string>('path.resolve_directory', { directory: 'home' });
}

export function appDataDir(): Promise<string> {
  return invoke<string>('path.resolve_directory', { directory: 'app_data' });
}

export function join(...paths: string[]): Promise<string> {
  return invoke<string>('path.join', { paths });
}

export function resolve(...paths: string[]): Promise<string> {
  return invoke<string>('path.resolve', { paths });
}

export function normalize(path: string): Promise<string> {
  return invoke<string>('path.normalize', { path });
}

export function dirname(path: string): Promise<string> {
  return invoke<string>('path.dirname', { path });
}

export function basename(path: string, ext?: string): Promise<string> {
  return invoke<string>('path.basename', { path, ext: ext ?? null });
}

export function extname(path: string): Promise<string> {
  return invoke<string>('path.extname', { path });
}

export function isAbsolute(path: string): Promise<boolean> {
  return invoke<boolean>('path.is_absolute', { path });
}
