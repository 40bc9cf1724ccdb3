// The page's only door to the native side: one file per service, re-exported here.
export { BridgeUnavailableError } from './bridge';
export type { NativeBridge, NativeEvent } from './bridge';
export { invoke, listen, emit, mark } from './ipc';
export type { Unlisten } from './ipc';
export { currentWindowLabel } from './window';
