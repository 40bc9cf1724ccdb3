import katex from 'katex';
import { parseServer, type ParseAnswer, type ParseRequest } from '../../web/src/workspace/preview/parseServer';

/** What the stand-ins saw: the workers started, and the source of every unit they answered. */
export const workerLog = { started: [] as { url: string; options?: WorkerOptions }[], answered: [] as string[] };

/**
 * jsdom has no Worker. This one runs the worker's own server in this thread,
 * a task per message, and copies every message both ways as a real one would
 * (structured clone); a `broken` one fails to load, as a worker whose script
 * cannot be fetched does.
 */
export function workerStandIn(broken = false) {
  return class WorkerStandIn {
    onmessage: ((event: MessageEvent<ParseAnswer>) => void) | null = null;
    onerror: ((event: Event) => void) | null = null;
    onmessageerror: ((event: MessageEvent) => void) | null = null;
    private terminated = false;
    private readonly serve = parseServer(katex, (answer) => {
      if (this.terminated) return;
      for (const unit of answer.units ?? []) workerLog.answered.push(unit.source);
      const data = structuredClone(answer);
      setTimeout(() => this.onmessage?.({ data } as MessageEvent<ParseAnswer>));
    });

    constructor(url: URL, options?: WorkerOptions) {
      workerLog.started.push({ url: url.href, options });
      if (broken) setTimeout(() => this.onerror?.(new Event('error')));
    }

    postMessage(message: ParseRequest) {
      if (broken) return;
      const request = structuredClone(message);
      setTimeout(() => {
        if (!this.terminated) this.serve(request);
      });
    }

    terminate() {
      this.terminated = true;
    }
  };
}
