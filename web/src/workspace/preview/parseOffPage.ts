import type { ParseAnswer, ParseRequest } from './parseServer';

type Request = ParseRequest & { cancel?: undefined };

// The parser worker, started on first use: undefined until then (and after
// it was let go), null where none can run (no Worker, or it failed), so the
// page parses.
let worker: Worker | null | undefined;
// The requests not answered in full, each with what takes its answers.
const waiting = new Map<number, (answer: ParseAnswer | null) => void>();
let nextId = 0;

// A worker left idle this long is let go: its heap holds what parsing the
// last answers left behind, some 40 MB after a few long answers, and the
// next long answer starts a new one in less time than its first pass takes.
const IDLE_MS = 20_000;
let idleTimer: ReturnType<typeof setTimeout> | undefined;

function letGoWhenIdle(): void {
  clearTimeout(idleTimer);
  if (waiting.size) return;
  idleTimer = setTimeout(() => {
    worker?.terminate();
    worker = undefined;
  }, IDLE_MS);
}

function fail(): void {
  clearTimeout(idleTimer);
  worker?.terminate();
  worker = null;
  const takers = [...waiting.values()];
  waiting.clear();
  for (const take of takers) take(null);
}

function started(): Worker | null {
  if (worker !== undefined) return worker;
  if (typeof Worker !== 'function') return (worker = null);
  try {
    worker = new Worker(new URL('./parserWorker.ts', import.meta.url), { type: 'module', name: 'preview-parser' });
  } catch {
    return (worker = null);
  }
  worker.onmessage = ({ data }: MessageEvent<ParseAnswer>) => {
    const take = waiting.get(data.id);
    if (!data.units || !data.next) waiting.delete(data.id);
    take?.(data);
    letGoWhenIdle();
  };
  // A worker that cannot load (or breaks) answers nothing: what it owed, and
  // every parse after, is done on the page.
  worker.onerror = fail;
  worker.onmessageerror = fail;
  return worker;
}

/**
 * Has the parser worker parse the text of `request`: `take` gets each of its
 * answers in order, the last with no next stage, or null when the worker
 * failed. Null at once where no worker can run; otherwise what ends the
 * request (nothing more is taken then).
 */
export function parseOffPage(request: Omit<Request, 'id'>, take: (answer: ParseAnswer | null) => void): (() => void) | null {
  const parser = started();
  if (!parser) return null;
  const id = nextId++;
  clearTimeout(idleTimer);
  waiting.set(id, take);
  parser.postMessage({ ...request, id });
  return () => {
    if (!waiting.delete(id)) return;
    worker?.postMessage({ id, cancel: true } satisfies ParseRequest);
    letGoWhenIdle();
  };
}
