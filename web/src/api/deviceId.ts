import { authStore } from './authStore';

const DEVICE_ID_KEY = 'device_id';
const DEVICE_ID_PREFIX = 'desktop_';
/** The longest a caller waits for the store before it gets the page's fallback id. */
export const DEVICE_ID_WAIT_MS = 1500;

/**
 * `prefix` and a random UUID; where the platform has no UUID generator, the
 * time in milliseconds, "_" and up to 8 random base-36 characters.
 */
export function makeUniqueId(prefix: string): string {
  const uuid = globalThis.crypto?.randomUUID;
  if (typeof uuid === 'function') return prefix + uuid.call(globalThis.crypto);
  return `${prefix}${Date.now()}_${Math.random().toString(36).slice(2, 10)}`;
}

export function makeDeviceId(): string {
  return makeUniqueId(DEVICE_ID_PREFIX);
}

let fallbackId: string | null = null;

// Made once, kept for the page's life: every caller the store lets down gets the same id.
function pageFallbackId(): string {
  fallbackId ??= makeDeviceId();
  return fallbackId;
}

async function storedOrNewId(): Promise<string> {
  const store = await authStore();
  const stored = await store.get<unknown>(DEVICE_ID_KEY);
  if (typeof stored === 'string' && stored.trim() !== '') return stored;
  const id = pageFallbackId();
  await store.set(DEVICE_ID_KEY, id);
  await store.save();
  return id;
}

/**
 * The installation's device id. Never fails and never waits much longer than
 * DEVICE_ID_WAIT_MS: a slow or failing store answers the page's fallback id
 * (the slow store work goes on and may still store it).
 */
export function getDeviceId(): Promise<string> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(pageFallbackId()), DEVICE_ID_WAIT_MS);
    storedOrNewId().then(
      (id) => {
        clearTimeout(timer);
        resolve(id);
      },
      () => {
        clearTimeout(timer);
        resolve(pageFallbackId());
      },
    );
  });
}
