import type { TokenPair } from './server';

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const filled = (value: unknown): value is string => typeof value === 'string' && value !== '';

/**
 * The token pair of a refresh answer: `data.access_token` and
 * `data.refresh_token` (both non-empty), else at the top level the first
 * string of `access_token` and `token` (must be non-empty) with a string
 * `refresh_token` (may be empty). Null when the answer has neither.
 */
export function readTokenPair(answer: unknown): TokenPair | null {
  if (!isObject(answer)) return null;
  const data = answer.data;
  if (isObject(data) && filled(data.access_token) && filled(data.refresh_token)) {
    return { token: data.access_token, refreshToken: data.refresh_token };
  }
  const access = [answer.access_token, answer.token].find((v) => typeof v === 'string');
  if (filled(access) && typeof answer.refresh_token === 'string') {
    return { token: access, refreshToken: answer.refresh_token };
  }
  return null;
}
