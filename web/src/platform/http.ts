import { bytesToBase64 } from './bytes';
import type { FetchMeta } from './contract';
import { invokeBytes, invokeService } from './ipc';

type BodyInit = string | Uint8Array | ArrayBuffer | URLSearchParams | Blob | FormData | null | undefined;

export interface FetchInit {
  method?: string;
  headers?: Record<string, string> | [string, string][] | Headers;
  body?: BodyInit;
  signal?: AbortSignal | null;
}

/** What `fetch` answers: the shape of the web platform's Response; the body is read on demand. */
export interface HttpResponse {
  readonly status: number;
  readonly statusText: string;
  readonly ok: boolean;
  readonly url: string;
  readonly headers: Headers;
  bytes(): Promise<Uint8Array>;
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
  json<T = unknown>(): Promise<T>;
  blob(): Promise<Blob>;
}

function headerPairs(headers: FetchInit['headers']): [string, string][] {
  if (!headers) return [];
  if (Array.isArray(headers)) return headers.map(([k, v]) => [String(k), String(v)]);
  if (typeof Headers !== 'undefined' && headers instanceof Headers) return [...headers.entries()];
  return Object.entries(headers as Record<string, string>).map(([k, v]) => [k, String(v)]);
}

// A body as the native side takes it, and the content type it implies.
async function encodeBody(body: BodyInit): Promise<{ args: { body?: string; bodyBase64?: string }; type?: string }> {
  if (body === null || body === undefined) return { args: {} };
  if (typeof body === 'string') return { args: { body }, type: 'text/plain;charset=UTF-8' };
  if (body instanceof Uint8Array) return { args: { bodyBase64: bytesToBase64(body) } };
  if (body instanceof ArrayBuffer) return { args: { bodyBase64: bytesToBase64(new Uint8Array(body)) } };
  if (body instanceof URLSearchParams) {
    return { args: { body: body.toString() }, type: 'application/x-www-form-urlencoded;charset=UTF-8' };
  }
  // Blob and FormData: the platform's own Response makes the bytes (and the
  // multipart boundary).
  const wrapped = new Response(body);
  const bytes = new Uint8Array(await wrapped.arrayBuffer());
  return { args: { bodyBase64: bytesToBase64(bytes) }, type: wrapped.headers.get('content-type') ?? undefined };
}

// Responses whose body may still be native, with the function that takes it.
const unread = new WeakMap<HttpResponse, () => number | null>();

function abortError(): Error {
  const error = new Error('Request canceled');
  error.name = 'AbortError';
  return error;
}

/**
 * fetch through the native HTTP service: only the permitted hosts answer
 * (anything else rejects with "url not allowed on the configured scope: ...").
 * Rejects when the request cannot be made, never on an HTTP status.
 */
export async function fetch(input: string | URL, init: FetchInit = {}): Promise<HttpResponse> {
  const signal = init.signal ?? null;
  if (signal?.aborted) throw abortError();
  const headers = headerPairs(init.headers);
  const { args: bodyArgs, type } = await encodeBody(init.body);
  if (type && !headers.some(([k]) => k.toLowerCase() === 'content-type')) headers.push(['content-type', type]);
  const rid = await invokeService('http.fetch', {
    url: String(input),
    method: (init.method ?? 'GET').toUpperCase(),
    headers,
    ...bodyArgs,
  });
  const onAbort = () => void invokeService('http.fetch_cancel', { rid }).catch(() => {});
  signal?.addEventListener('abort', onAbort);
  let meta: FetchMeta;
  try {
    meta = await invokeService('http.fetch_send', { rid });
  } catch (error) {
    if (signal?.aborted) throw abortError();
    throw error;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
  const responseHeaders = new Headers();
  for (const [name, value] of meta.headers) responseHeaders.append(name, value);
  // The body stays native until it is first read (a download that is only
  // saved never comes into the page); the native side drops one nobody reads.
  let body: Promise<Uint8Array<ArrayBuffer>> | null = null;
  const read = () => (body ??= invokeBytes('http.fetch_read_body', { rid }));
  // The first bytes()/arrayBuffer() takes the body itself (tens of MB are
  // not copied); a later read gets a copy of it as it is then.
  let handedOver = false;
  const copy = async () => {
    const bytes = await read();
    if (handedOver) return bytes.slice();
    handedOver = true;
    return bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice();
  };
  const response: HttpResponse = {
    status: meta.status,
    statusText: meta.statusText,
    ok: meta.status >= 200 && meta.status < 300,
    url: meta.url,
    headers: responseHeaders,
    bytes: () => copy(),
    arrayBuffer: async () => (await copy()).buffer as ArrayBuffer,
    text: async () => new TextDecoder().decode(await read()),
    json: async <T,>() => JSON.parse(new TextDecoder().decode(await read())) as T,
    blob: async () => new Blob([await read()], { type: responseHeaders.get('content-type') ?? '' }),
  };
  unread.set(response, () => {
    if (body) return null;
    // Taken by the native side: a later read finds nothing there.
    body = Promise.reject(new Error(`the body of request ${rid} was handed to the native side`));
    body.catch(() => {});
    return rid;
  });
  return response;
}

/**
 * The id under which the native side still holds the unread body of
 * `response`, handed over for good (a later read of the body rejects); null
 * once the body was read or handed over, or for a response fetch did not make.
 * For this folder's own commands only.
 */
export function takeUnreadBody(response: HttpResponse): number | null {
  return unread.get(response)?.() ?? null;
}
