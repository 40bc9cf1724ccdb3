import { apiBaseUrl, getDeviceId, makeUniqueId, paths, type TrackingEvent } from '../api';
import { fetch, invoke } from '../platform';
import { getTrackingUserId } from './trackingUserId';

const PLATFORM_CODE = 5;

// One per page, for the page's life.
const sessionId = makeUniqueId('sess_');

let version: Promise<string> | null = null;

// Asked once; a failure is remembered as "" like an answer.
function appVersion(): Promise<string> {
  version ??= invoke('get_app_version').then(
    (v) => (typeof v === 'string' ? v : ''),
    () => '',
  );
  return version;
}

function osName(): string {
  const agent = (typeof navigator === 'undefined' ? '' : navigator.userAgent).toLowerCase();
  if (agent.includes('windows')) return 'windows';
  if (agent.includes('mac')) return 'macos';
  return '';
}

async function send(event: string, own: Record<string, unknown>): Promise<void> {
  const [deviceId, app_version] = await Promise.all([getDeviceId(), appVersion()]);
  const body: TrackingEvent = {
    event,
    platform: PLATFORM_CODE,
    user_id: getTrackingUserId(),
    session_id: sessionId,
    properties: { device_id: deviceId, os: osName(), app_version, ...own },
  };
  // Not through apiFetch: no token, and a 401 here must never renew or sign out.
  await fetch(apiBaseUrl + paths.log, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

/** Sends one usage event; fire and forget: nothing to wait for, no failure ever shows. */
export function trackEvent(event: string, properties: Record<string, unknown> = {}): void {
  try {
    send(event, properties).catch(() => {});
  } catch {
    // Usage events never disturb the caller.
  }
}
