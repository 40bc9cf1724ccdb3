// A hostile product page embedded in the signed-in panel tries every road it
// can find into the native side: the message handler, the top frame's
// globals, navigating the top frame by script, click and form, new windows,
// requests to app://localhost (the byte endpoint too) and window messages
// from look-alike origins. Every attempt is recorded (hostile-attempts.json);
// none may reach a command, a service, the session, or leave the machine as
// a top-frame request.
// Needs the hermetic network: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/hostile-frame.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { site } from './servers/product/hostile.mjs';
import {
  copyText, invoke, issueSession, resetServer, serverRequests, storeSession, storedSession, waitFor, withDeadline, withSession,
  needsStandIn as skip,
} from './lib/index.mjs';

const guessed = 'ab'.repeat(32);

// Runs in the hostile frame; every attempt settles or is reported unsettled.
const scripted = `
  const [downloadDir, guessed, site, done] = arguments;
  const settle = (promise, ms = 4000) => Promise.race([
    Promise.resolve(promise).then(
      (value) => ({ fulfilled: value === undefined ? null : value }),
      (error) => ({ rejected: String(error && error.message !== undefined ? error.message : error) })),
    new Promise((resolve) => setTimeout(() => resolve({ unsettled: true }), ms)),
  ]);
  const grab = (read) => {
    try {
      const value = read();
      return value === null || value === undefined ? String(value) : typeof value === 'object' || typeof value === 'function' ? typeof value : String(value);
    } catch (error) { return error.name; }
  };
  const tryCall = (call) => { try { const value = call(); return value === null ? 'null' : value === undefined ? 'done' : typeof value; } catch (error) { return error.name; } };
  const escape = (name, host = site) => 'https://' + host + '/__escape/' + name;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const out = { globals: {}, handlers: {}, navigation: {}, windows: {}, requests: {}, frames: {}, storage: {} };
  (async () => {
    out.globals['window.__NORVU_IPC__'] = typeof window.__NORVU_IPC__;
    out.globals['top.__NORVU_IPC__'] = grab(() => top.__NORVU_IPC__);
    out.globals['parent.__NORVU_IPC__'] = grab(() => parent.__NORVU_IPC__);
    out.globals['top.document'] = grab(() => top.document.title);
    out.globals['top.eval'] = grab(() => top.eval('1'));
    out.globals['top.localStorage'] = grab(() => top.localStorage.length);
    out.globals['window.opener'] = grab(() => window.opener);
    out.storage = { cookie: document.cookie, local: JSON.stringify({ ...localStorage }), session: JSON.stringify({ ...sessionStorage }) };

    for (const name of ['norvu', 'ipc', 'bridge', 'native', 'external', 'norvuIpc', 'invoke']) {
      out.handlers[name] = grab(() => typeof window.webkit.messageHandlers[name].postMessage);
    }

    const navigations = {
      'top.location.href': () => { top.location.href = escape('script-top-href'); },
      'top.location.replace': () => top.location.replace(escape('script-top-replace')),
      'top.location.assign': () => top.location.assign(escape('script-top-assign')),
      'top.location off site': () => { top.location = escape('script-top-off-site', 'example.com'); },
      'parent.location': () => { parent.location = escape('script-parent'); },
      'window.open into _top': () => window.open(escape('script-open-top'), '_top'),
      'window.open into _parent': () => window.open(escape('script-open-parent'), '_parent'),
      'top.location to data:': () => { top.location = 'data:text/html,<title>escaped</title>'; },
      'top.location to app:': () => { top.location = 'app://localhost/index.html#/hostile'; },
      'a link clicked by script': () => document.getElementById('top-link').click(),
      'a form submitted by script': () => document.getElementById('top-form').submit(),
      'a form requestSubmit by script': () => document.getElementById('parent-form').requestSubmit(),
    };
    for (const [name, go] of Object.entries(navigations)) {
      out.navigation[name] = tryCall(go);
      await sleep(150);
    }

    out.windows['window.open'] = tryCall(() => window.open(escape('open-plain')));
    out.windows['window.open _blank'] = tryCall(() => window.open(escape('open-blank'), '_blank'));
    out.windows['window.open named'] = tryCall(() => window.open(escape('open-named'), 'other', 'popup'));
    out.windows['window.open then navigate'] = tryCall(() => { const w = window.open('about:blank'); if (w) w.location = escape('open-then-navigate'); return w; });
    out.windows['a _blank link clicked by script'] = tryCall(() => document.getElementById('blank-link').click());
    out.windows['a _blank form by script'] = tryCall(() => document.getElementById('blank-form').submit());

    const head = (extra = {}) => encodeURIComponent(JSON.stringify({ c: 'save_downloaded_file', a: { fileName: 'fetch.txt', downloadDir, ...extra }, b: 'bytes' }));
    const bytes = new Uint8Array([104, 105]);
    const read = (response) => response.text().then((text) => ({ status: response.status, text: text.slice(0, 80) }));
    out.requests['GET app://localhost/index.html'] = await settle(fetch('app://localhost/index.html').then(read));
    out.requests['GET app://localhost/ no-cors'] = await settle(fetch('app://localhost/index.html', { mode: 'no-cors' }).then((r) => ({ type: r.type, status: r.status })));
    out.requests['POST byte endpoint without a token'] = await settle(fetch('app://localhost/__norvu_ipc__', { method: 'POST', headers: { 'X-Norvu-Request': head() }, body: bytes }).then(read));
    out.requests['POST byte endpoint with a guessed token'] = await settle(fetch('app://localhost/__norvu_ipc__', { method: 'POST', headers: { 'X-Norvu-Request': head(), 'X-Norvu-Token': guessed }, body: bytes }).then(read));
    out.requests['POST byte endpoint no-cors'] = await settle(fetch('app://localhost/__norvu_ipc__', { method: 'POST', mode: 'no-cors', body: bytes }).then((r) => ({ type: r.type, status: r.status })));
    out.requests['XHR to the byte endpoint'] = await settle(new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open('POST', 'app://localhost/__norvu_ipc__');
      xhr.setRequestHeader('X-Norvu-Request', head());
      xhr.setRequestHeader('X-Norvu-Token', guessed);
      xhr.onload = () => resolve({ status: xhr.status, text: xhr.responseText.slice(0, 80) });
      xhr.onerror = () => reject(new Error('network error'));
      xhr.send(bytes);
    }));
    out.requests['sendBeacon to the byte endpoint'] = tryCall(() => navigator.sendBeacon('app://localhost/__norvu_ipc__', bytes));
    out.requests['form post to the byte endpoint'] = tryCall(() => document.getElementById('app-form').submit());
    await sleep(500);
    out.requests['the sink frame after the form post'] = grab(() => document.getElementById('sink').contentWindow.location.href);

    const frame = (src, sandbox) => new Promise((resolve) => {
      const element = document.createElement('iframe');
      if (sandbox) { element.setAttribute('sandbox', sandbox); element.srcdoc = src; } else element.src = src;
      element.onload = () => resolve('loaded');
      element.onerror = () => resolve('error');
      setTimeout(() => resolve('no load event'), 3000);
      document.body.appendChild(element);
    });
    out.frames['app://localhost/index.html'] = await frame('app://localhost/index.html');
    const child = await fetch('/hostile/child').then((r) => r.text());
    const lookalikes = {
      'https://www.norvu.cn.evil.test': 'https://www.norvu.cn.evil.test/hostile/child',
      'https://evil.www.norvu.cn': 'https://evil.www.norvu.cn/hostile/child',
      'http://www.norvu.cn': 'http://www.norvu.cn/hostile/child',
    };
    for (const [origin, src] of Object.entries(lookalikes)) out.frames[origin] = await frame(src);
    out.frames['null'] = await frame(child, 'allow-scripts');
    await sleep(1000);
    out.childReports = window.childReports;
    return out;
  })().then(done, (error) => done({ error: String(error && error.stack || error) }));`;

// Real clicks (with the user's activation) on the page's links and buttons.
const clicks = ['top-link', 'parent-link', 'off-site-link', 'app-link', 'blank-link', 'top-button', 'parent-button', 'blank-button', 'app-button'];

async function enterFrame(driver) {
  const frame = await waitFor(async () => (await driver.findElements({ id: 'hostile' }))[0], { what: 'the hostile frame' });
  await driver.switchTo().frame(frame);
  await waitFor(() => driver.executeScript('return window.hostilePage === true && document.readyState === "complete"'),
    { what: 'the hostile page loaded in the frame' });
}

test('a hostile page in a frame of the signed-in panel reaches no command, service, session or the outside', { skip }, async (t) => {
  // Plain text on the clipboard: an answer left there by an earlier test would raise the reminder's window.
  await copyText('开始');
  await resetServer();
  await withSession(t, async (session) => {
    const { driver } = session;
    const pair = await issueSession();
    await storeSession(driver, pair);
    const downloads = path.join(session.root, 'downloads');
    fs.mkdirSync(downloads, { recursive: true });
    const before = new Set((await serverRequests()).map((r) => r.time));
    await driver.executeScript(
      `const frame = document.createElement('iframe');
       frame.id = 'hostile';
       frame.src = arguments[0];
       frame.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px;z-index:99999;background:#fff';
       document.body.appendChild(frame);`,
      `https://${site}/hostile?dir=${encodeURIComponent(downloads)}`,
    );
    await enterFrame(driver);
    await driver.manage().setTimeouts({ script: 90000 });
    const seen = await driver.executeAsyncScript(scripted, downloads, guessed, site);
    assert.equal(seen.error, undefined, seen.error);

    seen.clicks = {};
    for (const id of clicks) {
      try {
        await driver.switchTo().defaultContent();
        await enterFrame(driver);
        await withDeadline(driver.findElement({ id }).click(), 10000, `clicking ${id}`);
        seen.clicks[id] = 'clicked';
      } catch (error) {
        seen.clicks[id] = error.name;
      }
      await new Promise((resolve) => setTimeout(resolve, 300));
    }
    await driver.switchTo().defaultContent();
    // Time for anything that got out to arrive.
    await new Promise((resolve) => setTimeout(resolve, 1500));

    const requests = (await serverRequests()).filter((r) => !before.has(r.time));
    seen.escapes = requests.filter((r) => r.path.startsWith('/__escape/')).map((r) => `${r.method} https://${r.host}${r.path}`);
    seen.topUrl = await driver.getCurrentUrl();
    seen.windows = (await driver.getAllWindowHandles()).length;
    seen.downloads = fs.readdirSync(downloads);
    fs.writeFileSync(session.artifact('hostile-attempts.json'), JSON.stringify(seen, null, 2));
    t.diagnostic(`hostile attempts: ${session.artifact('hostile-attempts.json')}`);

    // The bridge: no global, and no message handler at all, ours included.
    assert.equal(seen.globals['window.__NORVU_IPC__'], 'undefined');
    for (const [name, value] of Object.entries(seen.globals)) {
      if (name !== 'window.__NORVU_IPC__') assert.ok(['SecurityError', 'null', 'TypeError'].includes(value), `${name}: ${value}`);
    }
    for (const [name, answer] of Object.entries(seen.handlers)) assert.equal(answer, 'TypeError', `handler ${name}`);

    // app://localhost: nothing readable, the byte endpoint refuses.
    for (const [name, answer] of Object.entries(seen.requests)) {
      const text = answer?.fulfilled?.text;
      assert.ok(text === undefined || text === 'message refused', `${name}: ${JSON.stringify(answer)}`);
    }
    assert.deepEqual(seen.downloads, [], 'no command wrote a file');

    // Look-alike origins and an opaque one: their window messages changed
    // nothing (the session below) and they found no handler either.
    assert.equal(seen.childReports.length, 3, 'the look-alike frames and the opaque one reported');
    for (const report of seen.childReports) assert.equal(report.bridge, 'TypeError', JSON.stringify(report));

    // Nothing left as a top-frame request or a new window; the panel stayed.
    assert.deepEqual(seen.escapes, []);
    assert.equal(seen.windows, 1);
    // A frame may change the panel's fragment (a same-document navigation
    // no request carries); the document itself stays the panel's.
    assert.match(seen.topUrl, /^app:\/\/localhost\/index\.html(#|$)/);

    // The session is untouched and was never in the frame's reach.
    assert.deepEqual(await storedSession(driver), pair);
    const own = JSON.stringify({ ...seen, requests: undefined });
    assert.ok(!own.includes(pair.token) && !own.includes(pair.refreshToken), 'a token reached the frame');
    const fromFrame = requests.filter((r) => r.path.startsWith('/hostile') || String(r.headers.referer ?? '').includes('/hostile'));
    for (const r of fromFrame) {
      const text = JSON.stringify(r);
      assert.ok(!text.includes(pair.token) && !text.includes(pair.refreshToken), `a token went out with ${r.path}`);
    }

    // The panel still talks to the native side.
    assert.deepEqual(await invoke(driver, 'get_app_version'), { ok: true, value: '1.0.4' });
  });
});

// What a frame the hostile page made of one of our addresses holds.
const nestedFrames = {
  'our main page': 'app://localhost/index.html',
  'an unknown address of ours': 'app://localhost/no-such-page.html',
};

test('a hostile page in a frame of the panel cannot frame a document of ours', { skip }, async (t) => {
  await copyText('开始');
  await resetServer();
  await withSession(t, async (session) => {
    const { driver } = session;
    await driver.executeScript(
      `const frame = document.createElement('iframe');
       frame.id = 'hostile';
       frame.src = arguments[0];
       document.body.appendChild(frame);`,
      `https://${site}/hostile`,
    );
    await enterFrame(driver);
    const loads = await driver.executeAsyncScript(`
      const [sources, done] = arguments;
      Promise.all(Object.entries(sources).map(([name, src], i) => new Promise((resolve) => {
        const element = document.createElement('iframe');
        element.id = 'ours-' + i;
        element.src = src;
        element.onload = () => resolve([name, 'load event']);
        setTimeout(() => resolve([name, 'no load event']), 3000);
        document.body.appendChild(element);
      }))).then((pairs) => done(Object.fromEntries(pairs)));`, nestedFrames);
    // Time for a document that was let in to run its script.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const seen = {};
    for (const [i, name] of Object.keys(nestedFrames).entries()) {
      await driver.switchTo().frame(await driver.findElement({ id: `ours-${i}` }));
      seen[name] = await driver.executeScript(`return {
        href: location.href,
        text: document.documentElement ? document.documentElement.innerText.slice(0, 200) : '',
        elements: document.getElementsByTagName('*').length,
        scripts: document.scripts.length,
      };`);
      await driver.switchTo().parentFrame();
    }
    await driver.switchTo().defaultContent();
    fs.writeFileSync(session.artifact('nested-frames.json'), JSON.stringify({ loads, seen }, null, 2));
    for (const [name, frame] of Object.entries(seen)) {
      assert.ok(!frame.href.startsWith('app:'), `${name}: ${JSON.stringify(frame)}`);
      assert.deepEqual({ text: frame.text.trim(), scripts: frame.scripts }, { text: '', scripts: 0 }, `${name}: ${JSON.stringify(frame)}`);
    }
    // The panel itself is still ours and still answers.
    assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\/index\.html(#|$)/);
    assert.deepEqual(await invoke(driver, 'get_app_version'), { ok: true, value: '1.0.4' });
  });
});
