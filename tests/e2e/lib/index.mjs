export { startSession, startSecondInstance, switchToReminder, withSession, Session } from './session.mjs';
export { invoke, collectEvents, readEvents, emit, nextFrames, heartbeat } from './ipc.mjs';
export { copyText, readClipboard, enterText, pressKeys, findWindows, focusWindow, focusedWindow, screenshot } from './x11.mjs';
export { waitFor, withDeadline } from './wait.mjs';
export { run, check, freePort, processesWith, terminate, alive } from './proc.mjs';
export { resetServer, setSwitches, serverRequests, needsStandIn } from './standin.mjs';
export { repoRoot, binaryPath, artifactsRoot, slug } from './paths.mjs';
export { issueSession, secretLookup, serverSession, signIn, storeSession, storedSession } from './auth.mjs';
