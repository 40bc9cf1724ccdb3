// The page's only door to the native side: one file per service, re-exported here.
export { BridgeUnavailableError } from './bridge';
export type { NativeBridge, NativeEvent } from './bridge';
export { invoke, listen, emit, mark } from './ipc';
export type { Unlisten } from './ipc';
export { currentWindowLabel, getCurrentWindow, AppWindow, availableMonitors, primaryMonitor, cursorPosition } from './window';
export type { Monitor, PhysicalPosition, PhysicalSize } from './window';
export { Store } from './store';
export { fetch } from './http';
export type { FetchInit, HttpResponse } from './http';
export { openUrl, installLinkHandler } from './shell';
export { homeDir, appDataDir, join, resolve, normalize, dirname, basename, extname, isAbsolute } from './path';
export { getName, getVersion, getIdentifier } from './app';
export { emitTo } from './events';

// Every page of the program gets the link handler, as soon as the bridge is there.
import { nativeBridge as bridgeForLinks } from './bridge';
import { installLinkHandler as installLinks } from './shell';
if (typeof document !== 'undefined' && bridgeForLinks()) installLinks();
