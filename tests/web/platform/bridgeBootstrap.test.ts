/// <reference types="node" />
// The page side of the bridge taking a long parked text, run in a bare
// context with a stand-in message handler and endpoint: by its decoding
// worker (a stand-in that runs the worker's own source) and without one.
import fs from 'node:fs';
import path from 'node:path';
import { Blob, resolveObjectURL } from 'node:buffer';
import { URL } from 'node:url';
import vm from 'node:vm';
import { afterEach, describe, expect, it, vi } from 'vitest';

const source = fs.readFileSync(path.join(__dirname, '../../../src/platform/gtk/bridge/bridge_bootstrap.js'), 'utf8');
const token = 'ab'.repeat(32);
const piece = 1 << 20;
// Two pieces, with a three-byte ideograph across their edge.
const text = 'a中' + '😀 **重点**\n'.repeat(120_000);

class StandInEvent extends Event {
  readonly #data: unknown;
  constructor(type: string, data?: unknown) {
    super(type);
    this.#data = data;
  }
  get data() {
    return this.#data;
  }
}

// A worker in this thread: the blob's text run in a context of its own, the
// messages cloned as they would be between threads.
function standInWorker(posted: unknown[]) {
  return class StandInWorker extends EventTarget {
    readonly self: { postMessage: (message: unknown) => void; onmessage?: (event: { data: unknown }) => void };
    readonly started: Promise<void>;
    constructor(url: string) {
      super();
      this.self = {
        postMessage: (message) => setTimeout(() => this.dispatchEvent(new StandInEvent('message', structuredClone(message)))),
      };
      this.started = resolveObjectURL(url)!
        .text()
        .then((code: string) => void vm.runInNewContext(code, { self: this.self, TextDecoder, Uint8Array, Map, String }));
    }
    postMessage(message: unknown, transfer: ArrayBuffer[]) {
      posted.push(message);
      const copy = structuredClone(message, { transfer });
      void this.started.then(() => this.self.onmessage!({ data: copy }));
    }
  };
}

interface Road {
  Worker?: unknown;
  failAt?: number;
}

function bridge({ Worker, failAt }: Road) {
  const bytes = new TextEncoder().encode(text);
  let taken = 0;
  const requests: string[] = [];
  const window: Record<string, unknown> = {
    // The answer stands in for a long one: the value with its text parked.
    webkit: {
      messageHandlers: {
        norvu: {
          postMessage: async () =>
            JSON.stringify({ parked: { v: { ok: true, v: { content: 'p1', kind: 'markdown' } }, s: ['p1'] } }),
        },
      },
    },
    fetch: async (_url: string, init: { headers: Record<string, string> }) => {
      requests.push(init.headers['X-Norvu-Parked']);
      if (init.headers['X-Norvu-Token'] !== token || init.headers['X-Norvu-Parked'] !== 'p1') {
        return new Response('message refused', { status: 403 });
      }
      if (requests.length === failAt) return new Response('the text is gone', { status: 404 });
      const part = bytes.slice(taken, taken + piece);
      taken += part.length;
      return new Response(part, { status: 200 });
    },
    Response,
    Headers,
    TextDecoder,
    URL,
    Blob,
    EventTarget,
    MessageEvent: StandInEvent,
    Worker,
  };
  const start = vm.runInNewContext(`(${source})`, {
    window,
    Promise,
    Object,
    JSON,
    Reflect,
    Array,
    Uint8Array,
    ArrayBuffer,
    Map,
    Set,
    Function,
    String,
    encodeURIComponent,
    setTimeout,
  });
  start(token, 'main');
  const ipc = window.__NORVU_IPC__ as { invoke: (cmd: string) => Promise<{ content: string; kind: string }> };
  return { ipc, requests };
}

// A worker that starts without a word and never runs its source.
const silent = class extends EventTarget {
  postMessage() {}
  terminate() {}
};

const throwing = class {
  constructor() {
    throw new Error('workers are off');
  }
};

describe('a long parked text', () => {
  it.each([
    ['by the decoding worker', standInWorker([])],
    ['without workers', undefined],
    ['when the worker cannot start', throwing],
  ])('comes whole and in order, %s', async (_name, Worker) => {
    const { ipc, requests } = bridge({ Worker });
    expect(await ipc.invoke('get_latest_clipboard')).toEqual({ content: text, kind: 'markdown' });
    expect(requests).toEqual(['p1', 'p1']);
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it('comes whole, decoded in the page, when the worker never says it is ready', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const { ipc, requests } = bridge({ Worker: silent });
    const answer = ipc.invoke('get_latest_clipboard');
    await vi.advanceTimersByTimeAsync(3000);
    expect(await answer).toEqual({ content: text, kind: 'markdown' });
    expect(requests).toEqual(['p1', 'p1']);
  });

  it('reaches the worker as bytes alone, never with the token', async () => {
    const posted: unknown[] = [];
    const { ipc } = bridge({ Worker: standInWorker(posted) });
    await ipc.invoke('get_latest_clipboard');
    expect(posted).toHaveLength(2);
    for (const message of posted) {
      const values = Object.values(message as object);
      expect(values.some((value) => value instanceof ArrayBuffer)).toBe(true);
      expect(values.every((value) => typeof value !== 'string')).toBe(true);
    }
  });

  it.each([
    ['by the decoding worker', standInWorker([])],
    ['without workers', undefined],
  ])('rejects with the endpoint\'s answer when a piece is gone, %s', async (_name, Worker) => {
    const { ipc } = bridge({ Worker, failAt: 2 });
    await expect(ipc.invoke('get_latest_clipboard')).rejects.toBe('the text is gone');
  });
});
