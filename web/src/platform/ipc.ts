import { BridgeUnavailableError, nativeBridge } from './bridge';
import type { ByteServiceMap, CommandArgs, CommandName, CommandResult, EventMap, EventName, ServiceMap, ServiceName } from './contract';

/**
 * Calls a native service operation ("store.get", "window.minimize") or any
 * command by name. Resolves with its JSON result; rejects with its JSON error
 * value (usually a string) as it came, or with BridgeUnavailableError outside
 * the shell. A Uint8Array or ArrayBuffer at the top level of `args` crosses as
 * raw bytes (a document of tens of MB in about a second); hand it over as it
 * is, never converted to an array of numbers.
 * Only this folder uses it, through `invoke` and `invokeService`, typed by the contract.
 */
export function invokeRaw<T>(cmd: string, args?: object): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(new BridgeUnavailableError(`invoke ${cmd}`));
  // The result's shape is the command's contract; the caller names it.
  return bridge.invoke(cmd, args) as Promise<T>;
}

/**
 * Calls a service operation whose result is bytes (a downloaded body): they
 * come as the raw answer of a request to the native side, never as text.
 * Rejects as invokeRaw does, and when the answer is not bytes.
 */
export async function invokeBytes<K extends keyof ByteServiceMap>(
  cmd: K,
  args: ByteServiceMap[K]['args'],
): Promise<Uint8Array<ArrayBuffer>> {
  const bridge = nativeBridge();
  if (!bridge) throw new BridgeUnavailableError(`invoke ${cmd}`);
  const answer = await bridge.invokeBytes(cmd, args);
  // By its tag, not instanceof: the bytes may come from another realm.
  if (Object.prototype.toString.call(answer) !== '[object Uint8Array]') throw new Error(`${cmd}: the answer is not bytes`);
  return answer as Uint8Array<ArrayBuffer>;
}

/** Calls one of the native commands, typed by the contract. */
export function invoke<K extends CommandName>(
  cmd: K,
  ...args: undefined extends CommandArgs<K> ? [CommandArgs<K>?] : [CommandArgs<K>]
): Promise<CommandResult<K>> {
  return invokeRaw<CommandResult<K>>(cmd, args[0] as object | undefined);
}

/** Calls one of the native service operations, typed by the contract. Only this folder uses it. */
export function invokeService<K extends ServiceName>(op: K, args: ServiceMap[K]['args']): Promise<ServiceMap[K]['result']> {
  return invokeRaw<ServiceMap[K]['result']>(op, args);
}

export type Unlisten = () => void;

/**
 * Subscribes to a native or page event; the handler gets the payload only, as
 * it came (check it before trusting its shape). Resolves with the function
 * that stops listening. Asynchronous on purpose, so callers are ready if
 * subscribing ever becomes a round trip to the native side. Outside the shell
 * nothing ever arrives and unlisten does nothing.
 */
export function listen<E extends EventName>(event: E, handler: (payload: EventMap[E]) => void): Promise<Unlisten> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.resolve(() => {});
  const unlisten = bridge.listen(event, (e) => handler(e.payload as EventMap[E]));
  let active = true;
  // Safe to call twice (effect clean-ups in strict mode do).
  return Promise.resolve(() => {
    if (!active) return;
    active = false;
    unlisten();
  });
}

/** Sends a page event to every window of the program (this one included). */
export function emit<E extends EventName>(event: E, payload: EventMap[E]): Promise<void> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(new BridgeUnavailableError(`emit ${event}`));
  return bridge.emit(event, payload);
}

/** Sets a named time mark for the start-up measurements; ignored outside the shell. */
export function mark(name: string): void {
  nativeBridge()?.mark(name);
}
