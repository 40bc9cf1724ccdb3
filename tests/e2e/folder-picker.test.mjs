// The system folder picker behind select_download_dir, used with the keyboard.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { enterText, findWindows, focusWindow, invoke, pressKeys, waitFor, withSession } from './lib/index.mjs';

// The picker is the visible window of the program that was not there before.
async function windowsOf(session) {
  const [pid] = await session.programPids();
  return findWindows({ pid });
}

async function pickerWindow(session, before) {
  const known = new Set(before.map((w) => w.id));
  return waitFor(async () => (await windowsOf(session)).find((w) => !known.has(w.id)), {
    what: 'the folder picker',
  });
}

test('select_download_dir answers the folder chosen in the picker, or null when cancelled', async (t) => {
  await withSession(t, async (session) => {
    const start = path.join(session.root, 'start');
    const chosen = path.join(session.root, 'chosen 文件夹');
    fs.mkdirSync(start);
    fs.mkdirSync(chosen);

    const before = await windowsOf(session);
    const picked = invoke(session.driver, 'select_download_dir', { currentDir: `  ${start}  ` });
    const picker = await pickerWindow(session, before);
    await focusWindow(picker.id);
    // Put the folder into the location field and accept it.
    await pressKeys('ctrl+l');
    await enterText(`${chosen}/`, { what: 'the chosen folder in the location field' });
    await pressKeys('Return');
    assert.deepEqual(await picked, { ok: true, value: chosen });

    const cancelled = invoke(session.driver, 'select_download_dir', {});
    const second = await pickerWindow(session, before);
    await focusWindow(second.id);
    await pressKeys('Escape');
    assert.deepEqual(await cancelled, { ok: true, value: null });
  });
});
