// A desktop without a tray host (a default GNOME has none): the program runs
// on a session bus of its own where no StatusNotifierWatcher is. Settings
// with minimizeToTray still store, closing the panel hides it, a second
// launch brings it back, and the exported item registers with a watcher that
// starts later.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import { check, copyText, invoke, Session, startSecondInstance, terminate, waitFor } from './lib/index.mjs';
import { requestPanelClose, visiblePanel, waitPanelHidden } from './lib/panel.mjs';

function startBus() {
  return new Promise((resolve, reject) => {
    const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    daemon.on('error', reject);
    daemon.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ daemon, address: out.trim() });
    });
  });
}

const gdbus = (address, ...args) =>
  check('gdbus', ['call', '--address', address, ...args]);

test('without a tray host the settings store, close hides the panel and a later watcher gets the item', async (t) => {
  await copyText('开始');
  const bus = await startBus();
  const session = new Session(t.name);
  let watcher;
  try {
    // No accessibility bus either: nothing else needs to start on this one.
    await session.start({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address, NO_AT_BRIDGE: '1' } });
    const names = await gdbus(bus.address, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.kde.StatusNotifierWatcher');
    assert.match(names, /false/, 'no watcher on this bus');

    assert.deepEqual(await invoke(session.driver, 'set_app_settings', { settings: [true, false, true] }), { ok: true, value: null });
    const listed = await gdbus(bus.address, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.ListNames');
    assert.match(listed, /org\.kde\.StatusNotifierItem-/, 'the item is exported anyway');

    // minimizeToTray was stored: closing hides instead of ending.
    await requestPanelClose();
    await waitPanelHidden();
    assert.equal(session.programPids().length, 1, 'the program still runs');
    const second = await startSecondInstance(session);
    assert.equal(second.code, 0, second.output);
    await visiblePanel();

    watcher = spawn('status-notifier-watcher', [], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, stdio: 'ignore' });
    const items = await waitFor(async () => {
      const out = await gdbus(bus.address, '--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher',
        '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems')
        .catch(() => '');
      const found = [...out.matchAll(/'([^']+)'/g)].map((m) => m[1]);
      return found.length ? found : null;
    }, { what: 'the item registered with the late watcher' });
    assert.equal(items.length, 1);
    assert.doesNotMatch(session.readProgramLog(), /托盘图标失败/);
  } finally {
    await session.stop();
    if (watcher) await terminate([watcher.pid]);
    await terminate([bus.daemon.pid]);
  }
});
