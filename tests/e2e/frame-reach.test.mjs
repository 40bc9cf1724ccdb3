// What a page embedded in the panel can still do to the machine and the
// window: save files through the engine's own downloads (an attachment, an
// `<a download>` of a file and of a blob), and flood the script bridge's
// message handler. No file may appear in the private home or XDG folders,
// the frame finds no handler to post to, and the panel keeps answering.
// One program run for both.
// Needs the hermetic network: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/frame-reach.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { site } from './servers/product/hostile.mjs';
import { copyText, invoke, resetServer, serverRequests, Session, waitFor, needsStandIn as skip } from './lib/index.mjs';

const guessed = 'ab'.repeat(32);

// Every file under `root`, with its size. The media framework the engine
// starts writes its registry into the cache folder when it first needs it.
const engineOwn = path.join('cache', 'gstreamer-1.0') + path.sep;
function filesUnder(root) {
  const found = new Map();
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (!path.relative(root, full).startsWith(engineOwn)) found.set(path.relative(root, full), fs.lstatSync(full).size);
    }
  };
  walk(root);
  return found;
}

async function embed(driver, id, src) {
  await driver.executeScript(
    `const frame = document.createElement('iframe');
     frame.id = arguments[0];
     frame.src = arguments[1];
     frame.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px;z-index:99999;background:#fff';
     document.body.appendChild(frame);`,
    id,
    src,
  );
  const frame = await waitFor(async () => (await driver.findElements({ id }))[0], { what: `the frame ${id}` });
  await driver.switchTo().frame(frame);
  await waitFor(() => driver.executeScript('return document.readyState === "complete" && location.href === arguments[0]', src),
    { what: `${src} loaded in the frame` });
}

const cancelledLines = (session) => session.readProgramLog().split('\n').filter((line) => line.startsWith('[window] 已取消网页发起的下载'));

describe('a page in a frame of the panel', { skip }, () => {
  let session;
  before(async () => {
    // Plain text on the clipboard: an answer left there by an earlier test would raise the reminder's window.
    await copyText('开始');
    await resetServer();
    session = new Session('frame reach');
    // The engine saves downloads under the home folder: a private one here.
    const home = path.join(session.root, 'home');
    fs.mkdirSync(home, { mode: 0o700 });
    try {
      await session.start({ env: { HOME: home } });
    } catch (error) {
      await session.stop();
      throw error;
    }
  });
  after(() => session?.stop());

  test('saves no file through the engine: an attachment, a file and a blob offered for download', async () => {
    const { driver } = session;
    const page = `https://${site}/hostile/downloads`;
    await embed(driver, 'downloads', page);
    const before = filesUnder(session.root);

    for (const id of ['file-download', 'blob-download']) await driver.findElement({ id }).click();
    await driver.executeScript('location.href = "/hostile/attachment"');
    await driver.switchTo().defaultContent();

    // Until each of the three was either written somewhere or refused.
    const added = () => [...filesUnder(session.root)].filter(([name, size]) => before.get(name) !== size).map(([name]) => name);
    await waitFor(async () => {
      const served = (await serverRequests()).filter((r) => r.path === '/hostile/file' || r.path === '/hostile/attachment');
      const state = { served: served.map((r) => r.path), added: added(), cancelled: cancelledLines(session).length };
      return served.length >= 2 && (state.added.length >= 3 || state.cancelled >= 3) ? state : Promise.reject(new Error(JSON.stringify(state)));
    }, { what: 'the three downloads written or refused' });
    // A refused download that was still to be written would show by now.
    await new Promise((resolve) => setTimeout(resolve, 1000));

    assert.deepEqual(added(), [], 'a download was written');
    assert.equal(cancelledLines(session).length, 3, cancelledLines(session).join('\n'));
    assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\/index\.html(#|$)/);
    assert.deepEqual(await invoke(driver, 'get_app_version'), { ok: true, value: '1.0.4' });
  });

  test('finds no message handler to flood while the panel keeps answering', async (t) => {
    const { driver } = session;
    await driver.executeScript('document.getElementById("downloads")?.remove()');
    await embed(driver, 'flood', `https://${site}/login`);
    // The handler wherever the frame can look: its own window and fresh
    // windows of its own origin. One found is flooded once the panel asks:
    // one 200 MB message with its token last, then 100 of 2 MB.
    const found = await driver.executeAsyncScript(`
      const [guessed, done] = arguments;
      const look = (w) => {
        try {
          const handler = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.norvu;
          return handler && typeof handler.postMessage === 'function' ? handler : null;
        } catch (error) { return null; }
      };
      const child = (srcdoc) => new Promise((resolve) => {
        const element = document.createElement('iframe');
        if (srcdoc !== undefined) {
          element.srcdoc = srcdoc;
          element.onload = () => resolve(element.contentWindow);
          document.body.appendChild(element);
        } else {
          document.body.appendChild(element);
          resolve(element.contentWindow);
        }
      });
      (async () => {
        const places = { window, 'a blank child': await child(), 'a srcdoc child': await child('<p>child') };
        const handlers = Object.entries(places).map(([name, w]) => [name, look(w)]).filter(([, h]) => h);
        addEventListener('message', (event) => {
          if (!event.data || event.data.flood !== 'start') return;
          if (!handlers.length) return parent.postMessage({ flood: 'done', posts: 0 }, '*');
          const handler = handlers[0][1];
          const message = (size) => '{"k":"invoke","c":"get_app_version","a":{"pad":"' + 'x'.repeat(size) + '"},"t":"' + guessed + '"}';
          const posts = [handler.postMessage(message(200e6))];
          const burst = message(2e6);
          for (let i = 0; i < 100; i++) posts.push(handler.postMessage(burst));
          Promise.allSettled(posts).then((settled) => parent.postMessage({
            flood: 'done', posts: settled.length, answered: settled.filter((s) => s.status === 'fulfilled').length }, '*'));
        });
        return handlers.map(([name]) => name);
      })().then(done, (error) => done(['error: ' + error]));`, guessed);
    await driver.switchTo().defaultContent();

    // The panel asks for its version over and over from before the flood
    // starts until it is over (and 30 times at least).
    await driver.manage().setTimeouts({ script: 150000 });
    const seen = await driver.executeAsyncScript(`
      const done = arguments[0];
      let report = null;
      addEventListener('message', (event) => { if (event.data && event.data.flood === 'done') report = event.data; });
      (async () => {
        const times = [];
        const started = performance.now();
        document.getElementById('flood').contentWindow.postMessage({ flood: 'start' }, '*');
        while ((report === null || times.length < 30) && performance.now() - started < 120000) {
          const at = performance.now();
          const answer = await window.__NORVU_IPC__.invoke('get_app_version');
          if (answer !== '1.0.4') throw new Error('answered ' + answer);
          times.push(performance.now() - at);
          await new Promise((resolve) => setTimeout(resolve, 10));
        }
        return { report, answers: times.length, longest: Math.round(Math.max(...times)), total: Math.round(performance.now() - started) };
      })().then(done, (error) => done({ error: String(error) }));`);
    await driver.manage().setTimeouts({ script: 20000 });
    fs.writeFileSync(session.artifact('flood.json'), JSON.stringify({ found, seen }, null, 2));
    t.diagnostic(JSON.stringify(seen));

    assert.deepEqual(found, [], `the frame found the handler in: ${found.join(', ')}; while flooding: ${JSON.stringify(seen)}`);
    assert.equal(seen.error, undefined, seen.error);
    assert.deepEqual(seen.report, { flood: 'done', posts: 0 });
    assert.ok(seen.longest <= 100, `the longest get_app_version answer took ${seen.longest} ms`);
  });
});
