import { invokeService as invoke } from './ipc';

/**
 * One store file of the page ("settings.json", "auth.json"...). Every window
 * of the program shares one content per file; nothing is written until
 * `save()`. In "auth.json" the native side keeps `token` and `refresh_token`
 * in the system keychain; the page uses them like any other entry.
 */
export class Store {
  private constructor(readonly path: string) {}

  /** Opens (or joins the already open) store of `path`; rejects when the file cannot be read. */
  static async load(path: string): Promise<Store> {
    await invoke('store.load', { path });
    return new Store(path);
  }

  /** The store of `path` when some window has loaded it, else null. */
  static async get(path: string): Promise<Store | null> {
    const found = await invoke('store.get_store', { path });
    return found === null ? null : new Store(path);
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('store.set', { path: this.path, key, value: value === undefined ? null : value });
  }

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke('store.get', { path: this.path, key });
    return exists ? (value as T) : undefined;
  }

  has(key: string): Promise<boolean> {
    return invoke('store.has', { path: this.path, key });
  }

  /** True when the key was there. */
  delete(key: string): Promise<boolean> {
    return invoke('store.delete', { path: this.path, key });
  }

  async clear(): Promise<void> {
    await invoke('store.clear', { path: this.path });
  }

  async reset(): Promise<void> {
    await invoke('store.reset', { path: this.path });
  }

  keys(): Promise<string[]> {
    return invoke('store.keys', { path: this.path });
  }

  values<T = unknown>(): Promise<T[]> {
    return invoke('store.values', { path: this.path }) as Promise<T[]>;
  }

  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke('store.entries', { path: this.path }) as Promise<[string, T][]>;
  }

  length(): Promise<number> {
    return invoke('store.length', { path: this.path });
  }

  /** Drops unsaved changes and reads the file again. */
  async reload(): Promise<void> {
    await invoke('store.reload', { path: this.path });
  }

  async save(): Promise<void> {
    await invoke('store.save', { path: this.path });
  }
}

/** A store opened on first use: every call answers the one handle; `forget` drops it (for tests). */
export interface LazyStore {
  (): Promise<Store>;
  forget(): void;
}

/** Opens the store of `path` when first asked; a failed opening is tried again on the next call. */
export function lazyStore(path: string): LazyStore {
  let opening: Promise<Store> | null = null;
  const open = () => {
    if (!opening) {
      opening = Store.load(path);
      opening.catch(() => {
        opening = null;
      });
    }
    return opening;
  };
  return Object.assign(open, {
    forget: () => {
      opening = null;
    },
  });
}
