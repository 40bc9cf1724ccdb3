import { BridgeUnavailableError, nativeBridge } from './bridge';

/**
 * Calls a native command or service operation ("get_app_version", "store.get").
 * Resolves with the command's JSON result; rejects with its JSON error value
 * (usually a string) as it came, or with BridgeUnavailableError outside the shell.
 * A Uint8Array or ArrayBuffer at the top level of `args` crosses as raw bytes
 * (a document of tens of MB in about a second); hand it over as it is, never
 * converted to an array of numbers.
 */
export function invoke<T>(cmd: string, args?: object): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(new BridgeUnavailableError(`invoke ${cmd}`));
  // The result's shape is the command's contract; the caller names it.
  return bridge.invoke(cmd, args) as Promise<T>;
}

export type Unlisten = () => void;

/**
 * Subscribes to a page or native event; the handler gets the payload only.
 * Resolves with the function that stops listening. Asynchronous on purpose, so
 * callers are ready if subscribing ever becomes a round trip to the native side.
 * Outside the shell nothing ever arrives and unlisten does nothing.
 */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.resolve(() => {});
  const unlisten = bridge.listen(event, (e) => handler(e.payload as T));
  let active = true;
  // Safe to call twice (effect clean-ups in strict mode do).
  return Promise.resolve(() => {
    if (!active) return;
    active = false;
    unlisten();
  });
}

/** Sends an event to every window of the program (and to the native side). */
export function emit(event: string, payload?: unknown): Promise<void> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(new BridgeUnavailableError(`emit ${event}`));
  return bridge.emit(event, payload);
}

/** Sets a named time mark for the start-up measurements; ignored outside the shell. */
export function mark(name: string): void {
  nativeBridge()?.mark(name);
}
