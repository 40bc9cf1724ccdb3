// The one place in the page that reads the global the native side injects.
// Every service in this folder goes through `nativeBridge()`.

export interface NativeEvent {
  event: string;
  payload: unknown;
}

export interface NativeBridge {
  readonly label: string;
  invoke(cmd: string, args?: object): Promise<unknown>;
  /** A command whose result is bytes: resolves with them in one piece (a Uint8Array). */
  invokeBytes(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (e: NativeEvent) => void): () => void;
  emit(event: string, payload?: unknown): Promise<void>;
  mark(name: string): void;
}

declare global {
  interface Window {
    __NORVU_IPC__?: NativeBridge;
  }
}

/** Raised when the page runs outside the desktop shell (a plain browser, a test without a fake). */
export class BridgeUnavailableError extends Error {
  constructor(what: string) {
    super(`${what}: the native bridge (window.__NORVU_IPC__) is not available`);
    this.name = 'BridgeUnavailableError';
  }
}

// Read on every call, not cached at import: the bridge is injected at document
// start, and tests install and remove their fake between cases.
export function nativeBridge(): NativeBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__NORVU_IPC__;
}
