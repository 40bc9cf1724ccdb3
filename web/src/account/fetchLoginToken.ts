import { apiFetch, paths } from '../api';
import type { ApiEnvelope, LoginTokenData } from '../api';

/**
 * A one-time token that opens a product page already signed in, or null when
 * the server gives none. Rejects only when the request cannot be made.
 */
export async function fetchLoginToken(token: string, onUnauthorized: () => void | Promise<void>): Promise<string | null> {
  const response = await apiFetch(
    paths.loginToken,
    { method: 'POST', body: JSON.stringify({ source: 'desktop' }) },
    token,
    onUnauthorized,
  );
  if (!response.ok) return null;
  let body: ApiEnvelope<LoginTokenData | null>;
  try {
    body = await response.json<ApiEnvelope<LoginTokenData | null>>();
  } catch {
    return null;
  }
  if (typeof body !== 'object' || body === null || body.success === false) return null;
  const loginToken = body.data?.login_token;
  return typeof loginToken === 'string' && loginToken !== '' ? loginToken : null;
}
