// In-memory stand-ins for the native store and HTTP services, on top of the
// bridge fake: page tests read and write store files and answer requests
// without spelling the service protocol themselves.
import type { FakeIpc } from './fakeIpc';

export interface FakeStore {
  /** The saved content of each file, as the native side would have written it. */
  readonly saved: Map<string, Record<string, unknown>>;
  /** The live (possibly unsaved) content of one file. */
  live(path: string): Record<string, unknown>;
}

/** Answers store.* from memory; `files` are the contents found on disk. */
export function fakeStore(ipc: FakeIpc, files: Record<string, Record<string, unknown>> = {}): FakeStore {
  const saved = new Map(Object.entries(files).map(([k, v]) => [k, structuredClone(v)]));
  const open = new Map<string, Record<string, unknown>>();
  const live = (path: string) => {
    let content = open.get(path);
    if (!content) {
      content = structuredClone(saved.get(path) ?? {});
      open.set(path, content);
    }
    return content;
  };
  type A = { path: string; key: string; value: unknown };
  const op = (name: string, body: (a: A) => unknown) => ipc.answer(`store.${name}`, (args) => body(args as A));
  op('load', (a) => (live(a.path), a.path));
  op('get_store', (a) => (open.has(a.path) ? a.path : null));
  op('set', (a) => void (live(a.path)[a.key] = a.value));
  op('get', (a) => (a.key in live(a.path) ? [live(a.path)[a.key], true] : [null, false]));
  op('has', (a) => a.key in live(a.path));
  op('delete', (a) => {
    const had = a.key in live(a.path);
    delete live(a.path)[a.key];
    return had;
  });
  op('clear', (a) => void open.set(a.path, {}));
  op('reset', (a) => void open.set(a.path, {}));
  op('keys', (a) => Object.keys(live(a.path)));
  op('values', (a) => Object.values(live(a.path)));
  op('entries', (a) => Object.entries(live(a.path)));
  op('length', (a) => Object.keys(live(a.path)).length);
  op('reload', (a) => void open.set(a.path, structuredClone(saved.get(a.path) ?? {})));
  op('save', (a) => void saved.set(a.path, structuredClone(live(a.path))));
  return { saved, live };
}

export interface FakeRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  /** The body as text (UTF-8), when there is one. */
  body: string | null;
  bytes: Uint8Array | null;
}

export type FakeReply =
  | { status?: number; json: unknown; headers?: Record<string, string> }
  | { status?: number; text: string; headers?: Record<string, string> }
  | { status?: number; bytes: Uint8Array; headers?: Record<string, string> }
  /** The request cannot be made (the native service rejects with this text). */
  | { fail: string };

export interface FakeHttp {
  readonly requests: FakeRequest[];
  /** A body still held natively, taken by its id as a save of it takes it; then gone. */
  takeBody(rid: number): Uint8Array | undefined;
}

/** Answers http.* with `handler`; every request is recorded. */
export function fakeHttp(ipc: FakeIpc, handler: (req: FakeRequest) => FakeReply | Promise<FakeReply>): FakeHttp {
  const requests: FakeRequest[] = [];
  const pending = new Map<number, FakeRequest>();
  const bodies = new Map<number, Uint8Array>();
  let next = 1;
  ipc.answer('http.fetch', (args) => {
    const a = args as { url: string; method: string; headers: [string, string][]; body?: string; bodyBase64?: string };
    const bytes =
      a.body !== undefined
        ? new TextEncoder().encode(a.body)
        : a.bodyBase64 !== undefined
          ? Uint8Array.from(atob(a.bodyBase64), (c) => c.charCodeAt(0))
          : null;
    const req: FakeRequest = {
      url: a.url,
      method: a.method,
      headers: Object.fromEntries(a.headers.map(([k, v]) => [k.toLowerCase(), v])),
      body: bytes ? new TextDecoder().decode(bytes) : null,
      bytes,
    };
    requests.push(req);
    const rid = next++;
    pending.set(rid, req);
    return rid;
  });
  ipc.answer('http.fetch_send', async (args) => {
    const { rid } = args as { rid: number };
    const req = pending.get(rid)!;
    const reply = await handler(req);
    if ('fail' in reply) throw reply.fail;
    const headers: Record<string, string> = { ...(reply.headers ?? {}) };
    let body: Uint8Array;
    if ('json' in reply) {
      body = new TextEncoder().encode(JSON.stringify(reply.json));
      headers['content-type'] ??= 'application/json';
    } else if ('text' in reply) body = new TextEncoder().encode(reply.text);
    else body = reply.bytes;
    bodies.set(rid, body);
    const status = reply.status ?? 200;
    return { status, statusText: '', url: req.url, headers: Object.entries(headers), rid };
  });
  // Read on the byte road: the body itself, once.
  ipc.answer('http.fetch_read_body', (args) => {
    const { rid } = args as { rid: number };
    const body = bodies.get(rid) ?? new Uint8Array();
    bodies.delete(rid);
    return body;
  });
  ipc.answer('http.fetch_cancel', () => null);
  const takeBody = (rid: number) => {
    const body = bodies.get(rid);
    bodies.delete(rid);
    return body;
  };
  return { requests, takeBody };
}
