// Minimal stand-in until the API client lands: bearer requests, the token pair and a device id.
import { fetch, Store } from '../platform';
import type { FetchInit, HttpResponse } from '../platform';
import { SITE_ORIGIN } from '../lib';

export const apiBaseUrl = SITE_ORIGIN;

export interface ApiEnvelope<T = unknown> {
  success: boolean;
  code: number;
  message: string;
  data: T;
}

export async function apiFetch(
  path: string,
  init: FetchInit = {},
  token = '',
  onUnauthorized?: () => void | Promise<void>,
): Promise<HttpResponse> {
  const headers: Record<string, string> = {};
  if (!(typeof FormData !== 'undefined' && init.body instanceof FormData)) headers['Content-Type'] = 'application/json';
  Object.assign(headers, (init.headers as Record<string, string> | undefined) ?? {});
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(apiBaseUrl + path, { ...init, headers });
  if (response.status === 401) void onUnauthorized?.();
  return response;
}

let store: Promise<Store> | null = null;
const auth = () => (store ??= Store.load('auth.json'));

export async function getToken(): Promise<string | null> {
  return (await (await auth()).get<string>('token')) ?? null;
}
export async function saveTokens(token: string, refreshToken: string): Promise<void> {
  const s = await auth();
  await s.set('token', token);
  await s.set('refresh_token', refreshToken);
  await s.save();
}
export async function clearTokens(): Promise<void> {
  const s = await auth();
  await s.delete('token');
  await s.delete('refresh_token');
  await s.save();
}
const fallbackId = `desktop_${crypto.randomUUID()}`;
export async function getDeviceId(): Promise<string> {
  return fallbackId;
}
