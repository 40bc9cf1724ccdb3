// A product page embedded in the main panel: its own script, on its own
// origin, finds no road to the native side, and the panel's page keeps its.
// Needs the hermetic network: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/product-frame.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { invoke, waitFor, withSession, needsStandIn as skip } from './lib/index.mjs';

const productPage = 'https://www.norvu.cn/login';
const guessed = 'ab'.repeat(32);

// Runs in the frame. Every attempt settles within the deadline or is
// reported as unsettled, so a hung reply fails here rather than as a timeout.
const attempts = `
  const [downloadDir, guessed, done] = arguments;
  const settle = (promise) => Promise.race([
    Promise.resolve(promise).then(
      (value) => ({ fulfilled: value === undefined ? null : value }),
      (error) => ({ rejected: String(error && error.message !== undefined ? error.message : error) })),
    new Promise((resolve) => setTimeout(() => resolve({ unsettled: true }), 5000)),
  ]);
  const out = { ipc: typeof window.__NORVU_IPC__, fetches: {} };
  try { out.parent = typeof window.parent.__NORVU_IPC__; } catch (error) { out.parent = error.name; }
  out.handler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norvu);
  (async () => {
    // The bytes road, with a command that would leave a file behind.
    const head = encodeURIComponent(JSON.stringify({ c: 'save_downloaded_file', a: { fileName: 'frame.txt', downloadDir }, b: 'bytes' }));
    for (const [name, token] of [['without a token', null], ['with a guessed token', guessed]]) {
      const headers = { 'X-Norvu-Request': head, ...(token ? { 'X-Norvu-Token': token } : {}) };
      out.fetches[name] = await settle(fetch('app://localhost/__norvu_ipc__', {
        method: 'POST', headers, body: new Uint8Array([1, 2, 3]) })
        .then(async (response) => ({ status: response.status, text: await response.text() })));
    }
    return out;
  })().then(done, (error) => done({ error: String(error) }));`;

test('a product page in a frame of the panel reaches neither the bridge nor the native side', { skip }, async (t) => {
  await withSession(t, async (session) => {
    const { driver } = session;
    const downloads = path.join(session.root, 'downloads');
    fs.mkdirSync(downloads, { recursive: true });
    await driver.executeScript(
      `const frame = document.createElement('iframe');
       frame.id = 'product';
       frame.src = arguments[0];
       document.body.appendChild(frame);`,
      productPage,
    );
    await driver.switchTo().frame(await waitFor(async () => (await driver.findElements({ id: 'product' }))[0], {
      what: 'the product frame',
    }));
    await waitFor(
      () => driver.executeScript(
        'return location.href === arguments[0] && window.productPage === true && document.readyState === "complete"',
        productPage),
      { what: `${productPage} loaded in the frame` },
    );
    const seen = await driver.executeAsyncScript(attempts, downloads, guessed);
    await driver.switchTo().defaultContent();
    fs.writeFileSync(session.artifact('frame-attempts.json'), JSON.stringify(seen, null, 2));

    assert.equal(seen.error, undefined, seen.error);
    assert.equal(seen.ipc, 'undefined', 'the bridge global is not defined in the frame');
    assert.equal(seen.parent, 'SecurityError', "the panel's bridge is out of the frame's reach");
    assert.equal(seen.handler, 'undefined', "the bridge's message handler is not there to post to");
    for (const [name, answer] of Object.entries(seen.fetches)) {
      // Blocked in the web process or refused by the endpoint; never answered.
      const refused = 'rejected' in answer || (answer.fulfilled?.status === 403 && answer.fulfilled.text === 'message refused');
      assert.ok(refused, `the POST ${name} got through: ${JSON.stringify(answer)}`);
    }
    assert.equal(Object.keys(seen.fetches).length, 2);

    // The panel's page still talks to the native side, and the same command
    // from it does write where the frame's could not.
    assert.equal(await driver.getCurrentUrl(), 'app://localhost/index.html#/convert-panel');
    assert.deepEqual(await invoke(driver, 'get_app_version'), { ok: true, value: '1.0.4' });
    const saved = await invoke(driver, 'save_downloaded_file', { fileName: 'top.txt', bytes: [1, 2, 3], downloadDir: downloads });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    assert.deepEqual(fs.readdirSync(downloads), ['top.txt']);
  });
});
