import { bytesToBase64 } from './bytes';
import { invokeBytesRaw, invokeRaw as invoke } from './ipc';

interface FetchMeta {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

type BodyInit = string | Uint8Array | ArrayBuffer | URLSearchParams | Blob | FormData | null | undefined;

export interface FetchInit {
  method?: string;
  headers?: Record<string, string> | [string, string][] | Headers;
  body?: BodyInit;
  signal?: AbortSignal | null;
}

/** What `fetch` answers: the shape of the web platform's Response, body already here. */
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
async function encodeBody(body: BodyInit): Promise<{ args: object; type?: string }> {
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
  const rid = await invoke<number>('http.fetch', {
    url: String(input),
    method: (init.method ?? 'GET').toUpperCase(),
    headers,
    ...bodyArgs,
  });
  const onAbort = () => void invoke('http.fetch_cancel', { rid }).catch(() => {});
  signal?.addEventListener('abort', onAbort);
  let meta: FetchMeta;
  try {
    meta = await invoke<FetchMeta>('http.fetch_send', { rid });
  } catch (error) {
    if (signal?.aborted) throw abortError();
    throw error;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
  const body = await invokeBytesRaw('http.fetch_read_body', { rid });
  const responseHeaders = new Headers();
  for (const [name, value] of meta.headers) responseHeaders.append(name, value);
  // The first bytes()/arrayBuffer() takes the body itself (tens of MB are
  // not copied); a later read gets a copy of it as it is then.
  let handedOver = false;
  const copy = () => {
    if (handedOver) return body.slice();
    handedOver = true;
    return body.byteOffset === 0 && body.byteLength === body.buffer.byteLength ? body : body.slice();
  };
  return {
    status: meta.status,
    statusText: meta.statusText,
    ok: meta.status >= 200 && meta.status < 300,
    url: meta.url,
    headers: responseHeaders,
    bytes: async () => copy(),
    arrayBuffer: async () => copy().buffer as ArrayBuffer,
    text: async () => new TextDecoder().decode(body),
    json: async <T,>() => JSON.parse(new TextDecoder().decode(body)) as T,
    blob: async () => new Blob([body], { type: responseHeaders.get('content-type') ?? '' }),
  };
}
