// Page services from a real page: the store with its keychain entries, the
// access table in front of every service operation, the HTTP scope.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { invoke, issueSession, secretLookup, withSession } from './lib/index.mjs';

function dataFolder(session) {
  return path.join(session.env.XDG_DATA_HOME, 'com.norvu.desktop');
}

test('a store set and saved from the page is on disk; session tokens go to the keychain only', async (t) => {
  await withSession(t, async (session) => {
    const call = (cmd, args) => invoke(session.driver, cmd, args);
    assert.deepEqual(await call('store.load', { path: 'settings.json' }), { ok: true, value: 'settings.json' });
    assert.equal((await call('store.set', { path: 'settings.json', key: 'quickFormat', value: 'pdf' })).ok, true);
    assert.equal((await call('store.save', { path: 'settings.json' })).ok, true);
    const saved = JSON.parse(fs.readFileSync(path.join(dataFolder(session), 'settings.json'), 'utf8'));
    assert.deepEqual(saved, { quickFormat: 'pdf' });

    // A pair the stand-in accepts: the page's own first session check may still
    // be to come, and it would sign out (and delete) a pair the server refuses.
    const { token, refreshToken } = await issueSession();
    await call('store.load', { path: 'auth.json' });
    await call('store.set', { path: 'auth.json', key: 'device_id', value: 'device-1' });
    await call('store.set', { path: 'auth.json', key: 'token', value: token });
    await call('store.set', { path: 'auth.json', key: 'refresh_token', value: refreshToken });
    assert.equal((await call('store.save', { path: 'auth.json' })).ok, true);
    const auth = fs.readFileSync(path.join(dataFolder(session), 'auth.json'), 'utf8');
    assert.deepEqual(JSON.parse(auth), { device_id: 'device-1' });
    assert.equal(secretLookup(session, 'token'), token);
    assert.equal(secretLookup(session, 'refresh_token'), refreshToken);
    // The page still reads the token as an entry of the store.
    assert.deepEqual(await call('store.get', { path: 'auth.json', key: 'token' }), { ok: true, value: [token, true] });
    assert.doesNotMatch(session.readProgramLog(), new RegExp(token));
  });
});

test('the main panel is refused the operations it was not granted, and allowed the rest', async (t) => {
  await withSession(t, async (session) => {
    for (const op of ['window.set_focus', 'window.set_always_on_top', 'window.set_title', 'shell.execute',
                      'global_shortcut.register', 'webview.create', 'store.nothing']) {
      assert.deepEqual(await invoke(session.driver, op, { label: 'convert-panel' }), {
        ok: false,
        error: `Command ${op} not allowed by ACL`,
      }, op);
    }
    const position = await invoke(session.driver, 'window.outer_position', {});
    assert.equal(position.ok, true);
    assert.equal(typeof position.value.x, 'number');
    // The application's own commands are never checked.
    assert.equal((await invoke(session.driver, 'get_app_version')).value, '1.0.4');
  });
});

test('a fetch to a host outside the scope is refused with the scope text', async (t) => {
  await withSession(t, async (session) => {
    for (const url of ['https://example.com/', 'http://www.norvu.cn/', 'https://user@www.norvu.cn/']) {
      assert.deepEqual(await invoke(session.driver, 'http.fetch', { url, method: 'GET' }), {
        ok: false,
        error: `url not allowed on the configured scope: ${url}`,
      });
    }
  });
});

test('a page in an embedded frame of another origin reaches no service', async (t) => {
  await withSession(t, async (session) => {
    const { driver } = session;
    await driver.executeScript(`
      const frame = document.createElement('iframe');
      frame.id = 'foreign';
      frame.src = 'data:text/html,<p>foreign</p>';
      document.body.appendChild(frame);`);
    await driver.wait(async () => (await driver.findElements({ id: 'foreign' })).length === 1, 5000);
    await driver.switchTo().frame(await driver.findElement({ id: 'foreign' }));
    const answer = await driver.executeAsyncScript(`
      const done = arguments[0];
      const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norvu;
      if (typeof window.__NORVU_IPC__ !== 'undefined') return done('bridge visible');
      if (!channel) return done('no channel');
      channel.postMessage(JSON.stringify({ t: 'guess', k: 'invoke', c: 'store.load', a: { path: 'x.json' } }))
        .then((v) => done('answered: ' + v), (e) => done('refused'));`);
    await driver.switchTo().defaultContent();
    assert.ok(answer === 'refused' || answer === 'no channel', answer);
    assert.equal(fs.existsSync(path.join(dataFolder(session), 'x.json')), false);
  });
});
