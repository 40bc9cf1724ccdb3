import { invokeRaw as invoke } from './ipc';

/** Sends an event to one window only (by label). */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>('event.emit_to', { target, event, payload: payload === undefined ? null : payload });
}
