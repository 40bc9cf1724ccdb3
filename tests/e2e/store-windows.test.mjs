// One store for every window of the program, and for the next run of it: an
// entry saved from the main panel is read back in the reminder, and again
// after the program has ended and started afresh on the same folders.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { copyText, invoke, Session, switchToReminder } from './lib/index.mjs';

const file = 'settings.json';
const key = 'lastExport';
const value = { format: 'docx', 文件名: '周报 第3期', pages: [1, 2] };

test('an entry saved from the main panel is read in the reminder and after a restart', async (t) => {
  // Plain text first: a Markdown answer left by an earlier test would be
  // detected as soon as the program starts.
  await copyText('开始');
  const session = new Session(t.name);
  try {
    await session.start();
    const { driver } = session;
    const call = (cmd, args) => invoke(driver, cmd, args);
    assert.deepEqual(await call('set_app_settings', { settings: [true, true, false] }), { ok: true, value: null });
    assert.deepEqual(await call('store.load', { path: file }), { ok: true, value: file });
    assert.deepEqual(await call('store.set', { path: file, key, value }), { ok: true, value: null });
    assert.equal((await call('store.save', { path: file })).ok, true);

    const panelHandle = await driver.getWindowHandle();
    await copyText('# 回答\n\n- 第一点\n- 第二点\n');
    await switchToReminder(driver, panelHandle);
    assert.equal(await driver.executeScript('return window.__NORVU_IPC__.label'), 'float-notify');
    assert.match(await driver.getCurrentUrl(), /#\/float-notify$/);
    assert.equal((await call('store.load', { path: file })).ok, true);
    assert.deepEqual(await call('store.get', { path: file, key }), { ok: true, value: [value, true] });

    const [first] = session.programPids();
    await session.end();
    assert.deepEqual(session.programPids(), [], 'the first run has ended');

    await session.start();
    assert.equal(await session.driver.executeScript('return window.__NORVU_IPC__.label'), 'convert-panel');
    assert.notDeepEqual(session.programPids(), [first]);
    assert.deepEqual(await invoke(session.driver, 'store.load', { path: file }), { ok: true, value: file });
    assert.deepEqual(await invoke(session.driver, 'store.get', { path: file, key }), {
      ok: true,
      value: [value, true],
    });
    // A key never set is absent, not an echo of the one that is.
    assert.deepEqual(await invoke(session.driver, 'store.get', { path: file, key: 'other' }), {
      ok: true,
      value: [null, false],
    });
  } finally {
    await session.stop();
  }
});
