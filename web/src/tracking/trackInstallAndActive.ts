import { Store } from '../platform';
import { trackEvent } from './trackEvent';

const TRACK_FILE = 'track.json';

let started = false;

/** Today in local time as "YYYY-MM-DD". */
export function localDate(now: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${String(now.getFullYear()).padStart(4, '0')}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

async function markers(): Promise<void> {
  const store = await Store.load(TRACK_FILE);
  if ((await store.get<unknown>('installed')) !== true) {
    await store.set('installed', true);
    trackEvent('desktop_install');
  }
  const today = localDate();
  if ((await store.get<unknown>('last_active')) !== today) {
    await store.set('last_active', today);
    trackEvent('desktop_active');
  }
  // After the events: a failed save sends them again next start rather than never.
  await store.save();
}

/** The install and daily-activity events, at most once per page (the main panel calls it at mount). */
export function trackInstallAndActive(): void {
  if (started) return;
  started = true;
  markers().catch(() => {});
}
