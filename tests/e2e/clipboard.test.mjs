// The clipboard road: copying with xclip as a person's editor would, the
// pages hearing of it, the reminder and the main panel coming forward, and
// the tray icon on the desktop's status-notifier watcher.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  artifactsRoot,
  check,
  collectEvents,
  copyText,
  findWindows,
  heartbeat,
  invoke,
  readEvents,
  waitFor,
  withSession,
} from './lib/index.mjs';

const answer = '# 回答\n\n- 第一点\n- 第二点 **重点**\n';
const shareLink = 'https://chat.deepseek.com/share/e2e-clipboard';
// Screen 1280 x 800 without panels: 1280 - 360 - 16, 800 - 76 - 72.
const reminderCorner = { x: 904, y: 652 };
// Each test starts with plain text on the clipboard: what an earlier test
// left there would otherwise be detected when the program starts.

async function programWindows(session) {
  const [pid] = session.programPids();
  return findWindows({ pid });
}

const panelOf = (windows) => windows.find((w) => w.name === 'NV畅格' && w.width === 900);
const reminderOf = (windows) => windows.find((w) => w.name === '' && w.width === 360);

async function detected(session, count) {
  return waitFor(
    async () => {
      const events = await readEvents(session.driver, 'clipboard-detected');
      return events && events.length >= count ? events : null;
    },
    { what: `clipboard-detected #${count}` },
  );
}

// Two polls and a little: long enough for a detection that should not come.
const twoPolls = () => new Promise((resolve) => setTimeout(resolve, 1300));

async function pushSettings(session, listening, notify, tray) {
  const pushed = await invoke(session.driver, 'set_app_settings', { settings: [listening, notify, tray] });
  assert.deepEqual(pushed, { ok: true, value: null });
}

test('a copied Markdown answer reaches the page and raises the reminder at the corner', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    await check('xdotool', ['mousemove', '200', '200']);
    await pushSettings(session, true, true, false);
    await collectEvents(session.driver, 'clipboard-detected');
    await copyText(answer);
    const events = await detected(session, 1);
    assert.deepEqual(events, [{ content: answer, kind: 'markdown' }]);

    const reminder = await waitFor(async () => reminderOf(await programWindows(session)), { what: 'the reminder' });
    assert.deepEqual({ x: reminder.x, y: reminder.y }, reminderCorner);
    // The page that starts with the reminder reads what was found.
    assert.deepEqual(await invoke(session.driver, 'get_latest_clipboard'), {
      ok: true,
      value: { content: answer, kind: 'markdown' },
    });
  });
});

test('a copied share link brings the hidden panel back and tells its page', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    await pushSettings(session, true, true, false);
    assert.deepEqual(await invoke(session.driver, 'hide_convert_panel'), { ok: true, value: null });
    await waitFor(async () => !panelOf(await programWindows(session)), { what: 'the panel hidden' });
    await collectEvents(session.driver, 'clipboard-detected');
    await copyText(`看看这个 ${shareLink}。`);
    assert.deepEqual(await detected(session, 1), [{ content: shareLink, kind: 'link' }]);
    await waitFor(async () => panelOf(await programWindows(session)), { what: 'the panel shown again' });
    assert.equal(reminderOf(await programWindows(session)), undefined);

    // The reminder's road to the panel asks it to parse at once.
    await invoke(session.driver, 'hide_convert_panel');
    await collectEvents(session.driver, 'auto-parse-link');
    assert.deepEqual(await invoke(session.driver, 'open_convert_panel', { autoParseLink: true }), { ok: true, value: null });
    assert.deepEqual(await readEvents(session.driver, 'auto-parse-link'), [null]);
  });
});

test('with the reminder off nothing comes forward; with listening off nothing is detected', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    await pushSettings(session, true, false, false);
    await collectEvents(session.driver, 'clipboard-detected');
    await copyText(answer);
    assert.equal((await detected(session, 1))[0].kind, 'markdown');
    await twoPolls();
    assert.equal(reminderOf(await programWindows(session)), undefined);

    await pushSettings(session, false, true, false);
    await copyText(`${answer}\n- 第三点\n`);
    await twoPolls();
    assert.equal((await readEvents(session.driver, 'clipboard-detected')).length, 1);

    // Listening again: the text copied meanwhile is new to the watcher.
    await pushSettings(session, true, false, false);
    const events = await detected(session, 2);
    assert.equal(events[1].content, `${answer}\n- 第三点\n`);
  });
});

function gdbus(...args) {
  return check('gdbus', ['call', '--session', ...args]).then((out) => (typeof out === 'string' ? out : out.stdout));
}

async function trayItems() {
  const out = await gdbus(
    '--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher',
    '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems',
  );
  return [...out.matchAll(/'([^']+)'/g)].map((m) => m[1]);
}

test('the tray icon appears with the settings push, shows the panel and quits', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    await pushSettings(session, true, true, false);
    assert.deepEqual(await trayItems(), []);
    await pushSettings(session, true, true, true);
    await pushSettings(session, true, true, true);
    const items = await waitFor(async () => ((await trayItems()).length ? await trayItems() : null), { what: 'the tray item' });
    assert.equal(items.length, 1, 'one icon for two pushes');
    const name = items[0].split('/')[0];
    const tooltip = await gdbus('--dest', name, '--object-path', '/StatusNotifierItem',
      '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'ToolTip');
    assert.match(tooltip, /NV畅格/);

    await invoke(session.driver, 'hide_convert_panel');
    await waitFor(async () => !panelOf(await programWindows(session)), { what: 'the panel hidden' });
    await gdbus('--dest', name, '--object-path', '/StatusNotifierItem', '--method', 'org.kde.StatusNotifierItem.Activate', '5', '5');
    await waitFor(async () => panelOf(await programWindows(session)), { what: 'the panel shown by the tray' });

    const menuPath = (await gdbus('--dest', name, '--object-path', '/StatusNotifierItem',
      '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Menu')).match(/'([^']+)'/)[1];
    const layout = await gdbus('--dest', name, '--object-path', menuPath, '--method', 'com.canonical.dbusmenu.GetLayout', '0', 'int32 -1', '@as []');
    assert.match(layout, /打开主面板/);
    const quit = layout.match(/\((\d+), \{[^}]*'label': <'退出'>/);
    assert.ok(quit, layout);
    await gdbus('--dest', name, '--object-path', menuPath, '--method', 'com.canonical.dbusmenu.Event',
      quit[1], 'clicked', '<0>', '0').catch(() => {});
    await waitFor(() => session.programPids().length === 0, { what: 'the program to quit' });
    assert.doesNotMatch(session.readProgramLog(), /托盘图标失败/);
  });
});

// The window answers within about 100 ms while a paste waits (8 to 40 ms
// measured here); the bound leaves room for a machine busy with other work
// (up to 140 ms seen on two shared cores).
const answerBound = 500;

// Takes the clipboard and sends its text in parts for ever, each part well
// within the wait for the next (tools/trickle_owner.c).
async function trickleOwner() {
  const binary = path.join(artifactsRoot, 'trickle_owner');
  const source = path.join(path.dirname(new URL(import.meta.url).pathname), 'tools', 'trickle_owner.c');
  execFileSync('cc', ['-O1', '-o', binary, source, '-lX11']);
  const child = spawn(binary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`the trickle owner exited ${code}`)));
  });
  return child;
}

test('a paste from an owner that never finishes gives up while the window keeps answering', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    // The watcher stays out of it: the owner serves one reader at a time.
    await pushSettings(session, false, false, false);
    const owner = await trickleOwner();
    let seen;
    try {
      await driver.manage().setTimeouts({ script: 60000 });
      seen = await driver.executeAsyncScript(
        `const done = arguments[0];
         const ipc = window.__NORVU_IPC__;
         ${heartbeat}
         const started = performance.now();
         const paste = ipc.invoke('read_clipboard_text').then((value) => ({ ok: true, value: value ?? null }),
                                                             (error) => ({ ok: false, error: String(error) }));
         const unanswered = new Promise((resolve) => setTimeout(() => resolve({ unanswered: true }), 20000));
         Promise.race([paste, unanswered]).then(async (answer) => {
           const tookMs = performance.now() - started;
           beat.running = false;
           await beating;
           done({ answer, tookMs, beat });
         });`,
      );
    } finally {
      owner.kill('SIGKILL');
    }
    fs.writeFileSync(session.artifact('trickle-paste.json'), JSON.stringify(seen, null, 2));
    t.diagnostic(`the paste answered after ${seen.tookMs.toFixed(0)} ms; longest round trip meanwhile ${seen.beat.longest.toFixed(1)} ms of ${seen.beat.beats}`);
    assert.deepEqual(seen.answer, { ok: true, value: null });
    assert.ok(seen.beat.longest < answerBound, `the window kept the page waiting ${seen.beat.longest} ms`);
    await copyText('下一次');
    assert.deepEqual(await invoke(driver, 'read_clipboard_text'), { ok: true, value: '下一次' });
  });
});
