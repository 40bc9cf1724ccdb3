import type { ParseAnswer, Run } from './parseBlocks';

// The parser worker, started on first use: undefined until then (and after
// it was let go), null where none can run (no Worker, or it failed), so the
// page parses.
let worker: Worker | null | undefined;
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
  for (const resolve of waiting.values()) resolve(null);
  waiting.clear();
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
    const resolve = waiting.get(data.id);
    waiting.delete(data.id);
    resolve?.(data);
    letGoWhenIdle();
  };
  // A worker that cannot load (or breaks) answers nothing: what it owed, and
  // every parse after, is done on the page.
  worker.onerror = fail;
  worker.onmessageerror = fail;
  return worker;
}

/**
 * `runs` parsed in the parser worker: resolves with its answer, or null when
 * the worker failed. Null at once where no worker can run.
 */
export function parseOffPage(runs: Run[]): Promise<ParseAnswer | null> | null {
  const parser = started();
  if (!parser) return null;
  const id = nextId++;
  clearTimeout(idleTimer);
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    parser.postMessage({ id, runs });
  });
}
