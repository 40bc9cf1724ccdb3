// The main panel as a person meets it on screen.
import { findWindows, focusWindow, pressKeys } from './x11.mjs';
import { waitFor } from './wait.mjs';

export const panelTitle = 'NV畅格';

// The one visible main panel window (waits for it to be on screen).
export async function visiblePanel({ timeout = 15000 } = {}) {
  const windows = await waitFor(
    async () => {
      const found = await findWindows({ name: panelTitle });
      return found.length ? found : null;
    },
    { timeout, what: `a visible window titled ${panelTitle}` },
  );
  if (windows.length !== 1) {
    throw new Error(`expected one visible window titled ${panelTitle}, found ${JSON.stringify(windows)}`);
  }
  return windows[0];
}

export async function waitPanelHidden({ timeout = 10000 } = {}) {
  await waitFor(async () => (await findWindows({ name: panelTitle })).length === 0, {
    timeout,
    what: 'the main panel to leave the screen',
  });
}

// A close request the way a person makes one: focus the panel, press Ctrl+W.
export async function requestPanelClose() {
  const panel = await visiblePanel();
  await focusWindow(panel.id);
  await pressKeys('ctrl+w');
  return panel;
}
