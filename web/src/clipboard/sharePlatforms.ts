import builtInRows from '../../../config/share-platforms.json';
import { apiBaseUrl, paths } from '../api';
import { Store, fetch, invoke } from '../platform';

/** One host of a supported AI chat platform's share pages. Extra keys from the server stay with the row. */
export interface SharePlatform {
  host: string;
  platform: string;
  name: string;
  [key: string]: unknown;
}

const CACHE_FILE = 'share-platforms.json';
const CACHE_KEY = 'platforms';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A list from the cache or the server is used only when every row is complete. */
export function isValidPlatformList(value: unknown): value is SharePlatform[] {
  return (
    Array.isArray(value) &&
    value.length > 0 &&
    value.every(
      (row) =>
        isRecord(row) && typeof row.host === 'string' && typeof row.platform === 'string' && typeof row.name === 'string',
    )
  );
}

/**
 * One row per host, in the order the hosts first appear; a later row for a
 * host replaces the earlier one in its place. Hosts are trimmed and
 * lower-cased; rows without a host are dropped.
 */
export function mergeSharePlatforms(...lists: readonly (readonly SharePlatform[])[]): SharePlatform[] {
  const byHost = new Map<string, SharePlatform>();
  for (const list of lists) {
    for (const row of list) {
      if (!isRecord(row) || typeof row.host !== 'string') continue;
      const host = row.host.trim().toLowerCase();
      if (!host) continue;
      byHost.set(host, { ...row, host });
    }
  }
  return [...byHost.values()];
}

/** The hosts of the build, the same list and order the native side starts with. */
export const BUILT_IN_SHARE_PLATFORMS: readonly SharePlatform[] = Object.freeze(
  mergeSharePlatforms(builtInRows as SharePlatform[]),
);

let currentTable: SharePlatform[] = mergeSharePlatforms(BUILT_IN_SHARE_PLATFORMS);

/** The table this window works with now. */
export function currentSharePlatforms(): readonly SharePlatform[] {
  return currentTable;
}

export function findPlatformByHost(host: string): SharePlatform | undefined {
  const wanted = host.toLowerCase();
  return currentTable.find((row) => row.host === wanted);
}

export function findPlatformById(id: string | null | undefined): SharePlatform | undefined {
  if (!id) return undefined;
  return currentTable.find((row) => row.platform === id);
}

/** The platforms' display names, each once, in table order. */
export function sharePlatformNames(): string[] {
  return [...new Set(currentTable.map((row) => row.name))];
}

/** Makes the native link detection use exactly the hosts of `table`. */
export async function pushShareHosts(table: readonly SharePlatform[]): Promise<void> {
  try {
    await invoke('set_ai_share_hosts', { hosts: table.map((row) => row.host) });
  } catch {
    // The native side keeps its previous list.
  }
}

interface SharePlatformsAnswer {
  success?: unknown;
  data?: { platforms?: unknown } | null;
}

/** Cache first, then the server's list; never rejects, reports nothing. */
export async function refreshSharePlatforms(): Promise<void> {
  let store: Store | null = null;
  try {
    store = await Store.load(CACHE_FILE);
  } catch {
    store = null;
  }
  if (store) {
    try {
      const cached = await store.get<unknown>(CACHE_KEY);
      if (isValidPlatformList(cached)) currentTable = mergeSharePlatforms(BUILT_IN_SHARE_PLATFORMS, cached);
    } catch {
      // An unreadable cache is no cache.
    }
  }
  await pushShareHosts(currentTable);
  try {
    const response = await fetch(apiBaseUrl + paths.sharePlatforms, { method: 'GET' });
    if (!response.ok) return;
    const answer = (await response.json()) as SharePlatformsAnswer;
    const platforms = isRecord(answer) && answer.success === true && isRecord(answer.data) ? answer.data.platforms : null;
    if (!isValidPlatformList(platforms)) return;
    currentTable = mergeSharePlatforms(BUILT_IN_SHARE_PLATFORMS, platforms);
    await pushShareHosts(currentTable);
    if (store) {
      await store.set(CACHE_KEY, currentTable);
      await store.save();
    }
  } catch {
    // Offline or a bad answer: the table stays as the cache left it.
  }
}

