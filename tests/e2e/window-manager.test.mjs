// Under real window managers with a taskbar at the bottom: the main panel
// comes forward with the keyboard focus over the window the user typed in
// last, by a second launch and by the tray, and the reminder shows above
// that window while staying out of the taskbar.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import {
  check,
  copyText,
  findWindows,
  invoke,
  run,
  screenshot,
  startSecondInstance,
  waitFor,
  withSession,
} from './lib/index.mjs';
import { trayItems } from './lib/tray.mjs';
import {
  activeWindow,
  isAbove,
  startDesktop,
  taskbarHeight,
  userTime,
  windowProperties,
} from './lib/wm.mjs';

const answer = '# 回答\n\n- 第一点\n- 第二点 **重点**\n';
const otherTitle = 'Notes';

async function programWindows(session) {
  const [pid] = session.programPids();
  return findWindows({ pid });
}
const panelOf = (windows) => windows.find((w) => w.name === 'NV畅格' && w.width === 900);
const reminderOf = (windows) => windows.find((w) => w.name === '' && w.width === 360);

async function activeIs(id) {
  return (await activeWindow()) === id;
}

// Another program's window, covering the lower right where the reminder
// goes, typed in by the user: the window manager now counts its key press
// as the user's latest input.
// Resolves with the time of that key press.
async function typeIn(window, text) {
  await check('xdotool', ['windowactivate', '--sync', String(window.id)], { timeout: 5000 });
  await waitFor(() => activeIs(window.id), { what: 'the other window active' });
  const before = await userTime(window.id).catch(() => 0);
  await check('xdotool', ['type', '--delay', '20', text]);
  return waitFor(async () => {
    const time = await userTime(window.id).catch(() => 0);
    return time > before ? time : null;
  }, { what: 'the other window to record the typing' });
}

async function openOtherWindow(logDir) {
  const fd = fs.openSync(`${logDir}/zenity.log`, 'a');
  const { spawn } = await import('node:child_process');
  const child = spawn('zenity', ['--entry', `--title=${otherTitle}`, '--text=随手记', '--width=720', '--height=420'], {
    stdio: ['ignore', fd, fd],
  });
  fs.closeSync(fd);
  const [window] = await waitFor(async () => {
    const found = await findWindows({ name: otherTitle });
    return found.length ? found : null;
  }, { what: 'the other window' });
  await check('xdotool', ['windowmove', '--sync', String(window.id), '520', '300']);
  return { child, window };
}

async function activateTray() {
  const [item] = await waitFor(async () => {
    const items = await trayItems();
    return items.length ? items : null;
  }, { what: 'the tray item' });
  await check('gdbus', ['call', '--session', '--dest', item.split('/')[0], '--object-path', '/StatusNotifierItem',
    '--method', 'org.kde.StatusNotifierItem.Activate', '5', '5']);
}

// The taskbar strip at the bottom of the screen.
async function taskbarShot(file) {
  await check('import', ['-window', 'root', '-crop', `1280x${taskbarHeight}+0+${800 - taskbarHeight}`, '+repage', file]);
  return file;
}

async function differingPixels(a, b) {
  // compare prints the count on stderr and exits 1 when the pictures differ.
  const { stderr } = await run('compare', ['-metric', 'AE', a, b, 'null:']);
  return Number.parseFloat(stderr);
}

for (const wm of ['metacity', 'openbox']) {
  test(`under ${wm}: launch and tray bring the panel forward, the reminder stays out of the taskbar`, async (t) => {
    await copyText('开始');
    await withSession(t, async (session) => {
      const desktop = await startDesktop(wm, session.logDir);
      let other;
      try {
        const panel = await waitFor(async () => panelOf(await programWindows(session)), { what: 'the panel' });
        const pushed = await invoke(session.driver, 'set_app_settings', { settings: [true, true, true] });
        assert.deepEqual(pushed, { ok: true, value: null });
        // The user works in the panel first: its last input is now older
        // than anything typed in the other window.
        await check('xdotool', ['mousemove', String(panel.x + 450), String(panel.y + 340), 'click', '1']);
        other = await openOtherWindow(session.logDir);
        const zenity = other.window;

        // A second launch from a launcher, after the user's typing.
        const launchedAt = (await typeIn(zenity, ' one')) + 1;
        const launch = await startSecondInstance(session, [], {
          env: { DESKTOP_STARTUP_ID: `e2e-launcher-${process.pid}-0_TIME${launchedAt}` },
        });
        assert.equal(launch.code, 0, launch.output);
        await waitFor(() => activeIs(panel.id), { what: 'the panel active after the second launch' });
        assert.ok(await isAbove(panel.id, zenity.id), 'the panel is stacked above the other window');
        await screenshot(session.driver, session.artifact(`${wm}-panel-by-launch.png`));

        if (wm === 'metacity') {
          // A launch whose time is older than the user's typing does not
          // take the focus away: the window manager weighs the launch's own
          // time and answers by marking the panel.
          const before = await typeIn(zenity, ' two');
          const stale = await startSecondInstance(session, [], {
            env: { DESKTOP_STARTUP_ID: `e2e-launcher-${process.pid}-1_TIME${before - 1000}` },
          });
          assert.equal(stale.code, 0, stale.output);
          await waitFor(async () => /DEMANDS_ATTENTION/.test(await windowProperties(panel.id, '_NET_WM_STATE')), {
            what: 'the panel marked as demanding attention',
          });
          assert.equal(await activeWindow(), zenity.id, 'an old launch leaves the focus where the user typed');
        }

        // The tray's activate: no time of its own, the server's current one.
        await typeIn(zenity, ' again');
        await activateTray();
        await waitFor(() => activeIs(panel.id), { what: 'the panel active after the tray activate' });
        assert.ok(await isAbove(panel.id, zenity.id), 'the panel is stacked above the other window');
        await screenshot(session.driver, session.artifact(`${wm}-panel-by-tray.png`));

        // A copied answer while the user types in the other window.
        await typeIn(zenity, ' three');
        const stripBefore = await taskbarShot(session.artifact(`${wm}-taskbar-before.png`));
        await copyText(answer);
        const reminder = await waitFor(async () => reminderOf(await programWindows(session)), { what: 'the reminder' });
        await waitFor(() => isAbove(reminder.id, zenity.id), { what: 'the reminder above the other window' });
        // Brought forward with the focus, as a newly built reminder is.
        await waitFor(() => activeIs(reminder.id), { what: 'the reminder active' });
        const state = await windowProperties(reminder.id, '_NET_WM_STATE', '_NET_WM_WINDOW_TYPE');
        assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
        assert.match(state, /_NET_WM_STATE_SKIP_PAGER/);
        assert.match(state, /_NET_WM_WINDOW_TYPE_UTILITY/);
        // Above the taskbar, not under it.
        assert.ok(reminder.y + reminder.height <= 800 - taskbarHeight, JSON.stringify(reminder));
        await screenshot(session.driver, session.artifact(`${wm}-reminder.png`));
        const stripAfter = await taskbarShot(session.artifact(`${wm}-taskbar-after.png`));
        assert.equal(await differingPixels(stripBefore, stripAfter), 0, 'the taskbar got no button for the reminder');

        for (const [name, id] of [['panel', panel.id], ['reminder', reminder.id], ['other', zenity.id]]) {
          fs.writeFileSync(session.artifact(`${wm}-xprop-${name}.txt`), await windowProperties(id));
        }
      } finally {
        if (other && other.child.exitCode === null) other.child.kill('SIGTERM');
        await desktop.stop();
      }
    });
  });
}
