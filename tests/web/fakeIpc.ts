// A stand-in for the bridge the native side injects as window.__NORVU_IPC__.
// Install it per test; the setup file removes it after each test.
import type { NativeBridge, NativeEvent } from '../../web/src/platform';

/** How the fake answers one command: a fixed result, a fixed error, or a function of the arguments. */
export type Answer =
  | { ok: unknown }
  | { err: unknown }
  | ((args: object | undefined) => unknown | Promise<unknown>);

export interface InvokeCall {
  cmd: string;
  args: object | undefined;
}

export interface FakeIpc {
  /** Every invoke, in order, with the arguments as the page passed them. */
  readonly calls: InvokeCall[];
  /** Every emit of the page, in order. */
  readonly emitted: NativeEvent[];
  /** Every mark, in order. */
  readonly marks: string[];
  /** Sets or replaces the answer to one command. */
  answer(cmd: string, answer: Answer): void;
  /** Delivers an event to the page's listeners, as the native side would. */
  fire(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

export interface FakeIpcOptions {
  label?: string;
  answers?: Record<string, Answer>;
}

/** What the native dispatcher rejects with for a command it does not know. */
export const unknownCommand = (cmd: string) => `command ${cmd} not found`;

export function installFakeIpc(options: FakeIpcOptions = {}): FakeIpc {
  const answers = new Map<string, Answer>(Object.entries(options.answers ?? {}));
  const listeners = new Map<string, Set<(e: NativeEvent) => void>>();
  const calls: InvokeCall[] = [];
  const emitted: NativeEvent[] = [];
  const marks: string[] = [];

  const deliver = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
  };

  const bridge: NativeBridge = Object.freeze({
    label: options.label ?? 'convert-panel',
    async invoke(cmd: string, args?: object) {
      calls.push({ cmd, args });
      const a = answers.get(cmd);
      if (a === undefined) throw unknownCommand(cmd);
      if (typeof a === 'function') return a(args);
      if ('err' in a) throw a.err;
      return a.ok;
    },
    // The byte road answers from the same table; the answer is the bytes.
    async invokeBytes(cmd: string, args?: object) {
      return bridge.invoke(cmd, args);
    },
    listen(event: string, handler: (e: NativeEvent) => void) {
      // A wrapper per call, so the same handler listened twice is two subscriptions.
      const entry = (e: NativeEvent) => handler(e);
      const set = listeners.get(event) ?? new Set();
      set.add(entry);
      listeners.set(event, set);
      return () => {
        set.delete(entry);
      };
    },
    async emit(event: string, payload?: unknown) {
      emitted.push({ event, payload });
      // Page events reach every listener, this page's own included.
      deliver(event, payload);
    },
    mark(name: string) {
      marks.push(name);
    },
  });

  Object.defineProperty(window, '__NORVU_IPC__', { value: bridge, configurable: true, writable: false });

  return {
    calls,
    emitted,
    marks,
    answer: (cmd, a) => void answers.set(cmd, a),
    fire: deliver,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    uninstall: removeFakeIpc,
  };
}

export function removeFakeIpc(): void {
  delete window.__NORVU_IPC__;
}
