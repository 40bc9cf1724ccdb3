// The page's only door to the native side: one file per service, re-exported here.
export { BridgeUnavailableError } from './bridge';
export type { NativeBridge, NativeEvent } from './bridge';
export * from './contract';
export { invoke, listen, emit, mark } from './ipc';
export type { Unlisten } from './ipc';
export { useNativeEvent } from './useNativeEvent';
export { currentWindowLabel, getCurrentWindow, AppWindow, availableMonitors, primaryMonitor, cursorPosition } from './window';
export { Store, lazyStore } from './store';
export type { LazyStore } from './store';
export { fetch } from './http';
export type { FetchInit, HttpResponse } from './http';
export { saveResponseBody } from './save';
export { openUrl, installLinkHandler } from './shell';
export { homeDir } from './path';
export { openPath, revealPath, pickFolder } from './folders';
