// Window messages from the embedded product pages: who may send them and what they carry.
import { SITE_ORIGIN } from '../lib';

/** The data of a message an embedded page posts to the panel. */
export interface EmbeddedPageMessage {
  type: string;
  height?: unknown;
  data?: unknown;
  access_token?: unknown;
  token?: unknown;
  refresh_token?: unknown;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The message when it came from the product site's origin (compared whole) and
 * from `frame`, the overlay's own frame; null for anything else, for data that
 * is not an object, and for data without a text `type`.
 */
export function readEmbeddedMessage(event: MessageEvent, frame: Window | null | undefined): EmbeddedPageMessage | null {
  if (event.origin !== SITE_ORIGIN) return null;
  if (!frame || event.source !== frame) return null;
  const data: unknown = event.data;
  if (!isRecord(data) || typeof data.type !== 'string') return null;
  return data as unknown as EmbeddedPageMessage;
}

export interface LoginPair {
  accessToken: string;
  refreshToken: string;
}

/** The token pair of a sign-in message, or null without a non-empty access token. */
export function loginPairOf(message: EmbeddedPageMessage): LoginPair | null {
  const source: unknown = message.data !== undefined && message.data !== null ? message.data : message;
  if (!isRecord(source)) return null;
  const access = source.access_token !== undefined && source.access_token !== null ? source.access_token : source.token;
  if (typeof access !== 'string' || access === '') return null;
  const refresh = typeof source.refresh_token === 'string' ? source.refresh_token : '';
  return { accessToken: access, refreshToken: refresh };
}

export const LOGIN_SUCCESS_TYPES: readonly string[] = ['login_success', 'login-success', 'norvu-login-success'];
