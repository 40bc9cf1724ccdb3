// Public surface of this feature; other features import only from here.
import { fetch } from '../platform';
import type { FetchInit, HttpResponse } from '../platform';
import { SITE_ORIGIN } from '../lib';

export { paths } from './server';

export interface ApiEnvelope<T = unknown> {
  success: boolean;
  code: number;
  message: string | null;
  data: T;
}

export const apiBaseUrl = SITE_ORIGIN;

export async function apiFetch(
  path: string,
  init: FetchInit = {},
  token = '',
  onUnauthorized?: () => void,
): Promise<HttpResponse> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', ...(init.headers as Record<string, string>) };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(apiBaseUrl + path, { ...init, headers });
  if (response.status === 401) onUnauthorized?.();
  return response;
}
