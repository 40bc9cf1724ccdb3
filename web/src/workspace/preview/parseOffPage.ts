import type { ParseAnswer, Run } from './parseBlocks';

// The parser worker, started on first use and kept: undefined until then,
// null where none can run (no Worker, or it failed), so the page parses.
let worker: Worker | null | undefined;
const waiting = new Map<number, (answer: ParseAnswer | null) => void>();
let nextId = 0;

function fail(): void {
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
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    parser.postMessage({ id, runs });
  });
}
