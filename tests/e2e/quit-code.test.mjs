// Quitting as a person does ends the program with exit code 0. The driver
// starts it through exit-status.sh, which outlives it and writes down the
// status its parent sees.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { binaryPath, copyText, invoke, Session, waitFor } from './lib/index.mjs';
import { requestPanelClose } from './lib/panel.mjs';
import { clickTrayMenu } from './lib/tray.mjs';

const launcher = path.join(path.dirname(fileURLToPath(import.meta.url)), 'exit-status.sh');

const roads = [
  {
    name: '退出 from the tray menu',
    settings: [true, true, true],
    quit: () => clickTrayMenu('退出'),
  },
  {
    name: '关闭窗口 (Ctrl+W) on the main panel with minimizeToTray off',
    settings: [true, true, false],
    quit: () => requestPanelClose(),
  },
];

for (const road of roads) {
  test(`${road.name} ends the program with exit code 0`, async (t) => {
    await copyText('开始');
    const session = new Session(t.name);
    const exitFile = session.artifact('exit-status');
    try {
      await session.start({ launcher, env: { NORVU_E2E_PROGRAM: binaryPath, NORVU_E2E_EXIT_FILE: exitFile } });
      const [pid] = await waitFor(() => session.programPids().length === 1 && session.programPids(), {
        what: 'one program process',
      });
      assert.deepEqual(await invoke(session.driver, 'set_app_settings', { settings: road.settings }), {
        ok: true,
        value: null,
      });
      assert.equal(fs.existsSync(exitFile), false, 'no status while the program runs');
      await road.quit();
      const status = await waitFor(() => fs.existsSync(exitFile) && fs.readFileSync(exitFile, 'utf8'), {
        what: `the exit status of program ${pid}`,
      });
      assert.equal(status, '0\n', `log:\n${session.readProgramLog()}`);
      assert.deepEqual(session.programPids(), []);
    } finally {
      await session.stop();
    }
  });
}
