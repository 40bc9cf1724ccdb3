// The session across the two windows and against the product server: a
// sign-in in the main panel reaches the reminder, a refused token is renewed
// once and the request repeated, a server failure keeps the stored pair, and
// usage events reach the log. No token ever shows in the program's output or
// in a file on disk (the store service keeps them in the keychain).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  copyText,
  needsStandIn,
  resetServer,
  serverRequests,
  serverSession,
  setSwitches,
  signIn,
  storedSession,
  switchToReminder,
  waitFor,
  withSession,
} from './lib/index.mjs';

const answer = '# 回答\n\n- 第一点\n- 第二点\n';

const userInfoWith = (requests, token) =>
  requests.filter((r) => r.path === '/v11/get-user-info' && r.headers.authorization === `Bearer ${token}`);

async function requestsUntil(predicate, what) {
  return waitFor(async () => {
    const requests = await serverRequests();
    return predicate(requests) ? requests : null;
  }, { what });
}

// Every file under the session's folders, as text.
function filesUnder(root) {
  const found = [];
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const full = path.join(root, entry.name);
    if (entry.isDirectory()) found.push(...filesUnder(full));
    else if (entry.isFile()) found.push(full);
  }
  return found;
}

function assertNoTokens(session, tokens) {
  const log = session.readProgramLog();
  for (const token of tokens) assert.ok(!log.includes(token), 'no token in the program log');
  for (const file of filesUnder(session.root)) {
    const text = fs.readFileSync(file).toString('latin1');
    for (const token of tokens) assert.ok(!text.includes(token), `no token in ${path.relative(session.root, file)}`);
  }
}

// Each test starts from a fresh stand-in server and a plain-text clipboard: a
// Markdown answer left by an earlier test would be detected at start.
async function withFreshSession(t, body) {
  await resetServer();
  await copyText('开始');
  return withSession(t, body);
}

async function reloadPage(driver) {
  await driver.navigate().refresh();
  await waitFor(
    () => driver.executeScript('return document.readyState === "complete" && typeof window.__NORVU_IPC__ === "object"'),
    { what: 'the reloaded page' },
  );
}

test('a sign-in reaches the reminder, and a refused token is renewed once with the request repeated', { skip: needsStandIn }, async (t) => {
  await withFreshSession(t, async (session) => {
    const { driver } = session;
    const panel = await driver.getWindowHandle();
    await copyText(answer);
    const reminder = await switchToReminder(driver, panel);
    await driver.switchTo().window(panel);

    // Signed in from the main panel: the pair stored, every window told.
    const first = await signIn(driver);
    // The main panel and the reminder each load the profile once with the token.
    let requests = await requestsUntil((rs) => userInfoWith(rs, first.token).length >= 2, 'both windows to load the profile');
    await new Promise((resolve) => setTimeout(resolve, 500));
    requests = await serverRequests();
    assert.equal(userInfoWith(requests, first.token).length, 2, 'one profile load per window, no echo loop');

    // The token expires; the main panel's next check meets a 401.
    await setSwitches({ authTokenExpired: true });
    const since = Date.now();
    await reloadPage(driver);
    requests = await requestsUntil((rs) => rs.some((r) => r.path === '/v11/refresh-token'), 'a token refresh');
    const renewed = await serverSession();
    requests = await requestsUntil((rs) => userInfoWith(rs, renewed.token).length >= 2, 'the repeat and the reminder following');
    const refreshes = requests.filter((r) => r.path === '/v11/refresh-token');
    assert.equal(refreshes.length, 1, 'one refresh');
    const body = JSON.parse(refreshes[0].body);
    assert.equal(body.token, first.token);
    assert.equal(body.refreshToken, first.refreshToken);
    assert.match(body.deviceId, /^desktop_/);
    assert.equal(refreshes[0].headers.authorization, undefined);
    assert.equal(refreshes[0].headers['content-type'], 'application/json');
    const auth = requests
      .filter((r) => r.time >= since && (r.path === '/v11/refresh-token' || r.path === '/v11/get-user-info'))
      .map((r) => (r.path === '/v11/refresh-token' ? 'refresh' : r.headers.authorization));
    // The refused request, the refresh, the repeat; then the reminder follows the new token.
    assert.deepEqual(auth, [`Bearer ${first.token}`, 'refresh', `Bearer ${renewed.token}`, `Bearer ${renewed.token}`]);

    // The keychain holds the new pair; the file keeps the device id only.
    assert.deepEqual(await storedSession(driver), renewed);
    const authFile = filesUnder(session.dirs.data).find((f) => path.basename(f) === 'auth.json');
    assert.ok(authFile, 'auth.json is on disk');
    const onDisk = JSON.parse(fs.readFileSync(authFile, 'utf8'));
    assert.deepEqual(Object.keys(onDisk), ['device_id']);
    assert.equal(onDisk.device_id, body.deviceId);

    await driver.switchTo().window(reminder);
    assertNoTokens(session, [first.token, first.refreshToken, renewed.token, renewed.refreshToken]);
  });
});

test('a failing server keeps the stored pair; a refused renewal signs out and deletes it', { skip: needsStandIn }, async (t) => {
  await withFreshSession(t, async (session) => {
    const { driver } = session;
    const pair = await signIn(driver, { announce: false });

    await setSwitches({ userInfoAnswer: 'error' });
    await reloadPage(driver);
    await requestsUntil((rs) => userInfoWith(rs, pair.token).length >= 1, 'the check');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await storedSession(driver), pair, 'a 5xx keeps the pair');

    await setSwitches({ userInfoAnswer: 'malformed' });
    await reloadPage(driver);
    await requestsUntil((rs) => userInfoWith(rs, pair.token).length >= 2, 'the check on a non-JSON answer');
    assert.equal(await driver.executeScript('return document.querySelector("#root").childElementCount'), 1, 'the view still stands');

    await setSwitches({ userInfoAnswer: 'ok', authTokenExpired: true, refreshAnswer: 'refuse' });
    await reloadPage(driver);
    await requestsUntil((rs) => rs.some((r) => r.path === '/v11/refresh-token'), 'the refused refresh');
    await waitFor(async () => (await storedSession(driver)).token === null, { what: 'the pair to be deleted' });
    assert.deepEqual(await storedSession(driver), { token: null, refreshToken: null });
    assertNoTokens(session, [pair.token, pair.refreshToken]);
  });
});

test('usage events reach the log: install and daily activity once, with the keys in order', { skip: needsStandIn }, async (t) => {
  await withFreshSession(t, async (session) => {
    const requests = await requestsUntil(
      (rs) => rs.filter((r) => r.path === '/v11/log').length >= 2,
      'the install and activity events',
    );
    const logs = requests.filter((r) => r.path === '/v11/log');
    const events = logs.map((r) => JSON.parse(r.body));
    assert.deepEqual(events.map((e) => e.event).sort(), ['desktop_active', 'desktop_install']);
    for (const [i, event] of events.entries()) {
      assert.equal(logs[i].method, 'POST');
      assert.equal(logs[i].headers.authorization, undefined);
      assert.deepEqual(Object.keys(event), ['event', 'platform', 'user_id', 'session_id', 'properties']);
      assert.deepEqual(Object.keys(event.properties), ['device_id', 'os', 'app_version']);
      assert.equal(event.platform, 5);
      assert.equal(event.user_id, 0);
      assert.match(event.session_id, /^sess_[0-9a-f-]{36}$/);
      assert.match(event.properties.device_id, /^desktop_/);
      assert.match(event.properties.app_version, /^\d+\.\d+\.\d+/);
    }
    assert.equal(events[0].session_id, events[1].session_id);

    // The same day again: neither marker event.
    await session.end();
    await resetServer();
    await session.start();
    await waitFor(
      () => session.driver.executeScript('return document.querySelector(".convert-panel") !== null'),
      { what: 'the main panel view' },
    );
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual((await serverRequests()).filter((r) => r.path === '/v11/log'), []);
  });
});
