// The panel's top frame never sends a request off-site: a counting local
// server sees no top-frame request for a target=_top link clicked inside an
// embedded page, a form aimed at _top, or location.assign from the panel's
// own script, while the embedded page itself (a sub-frame) still loads.
import assert from 'node:assert/strict';
import http from 'node:http';
import { test } from 'node:test';
import { invoke, waitFor, withSession } from './lib/index.mjs';

function countingServer() {
  const counts = new Map();
  const server = http.createServer((request, response) => {
    const path = new URL(request.url, 'http://x').pathname;
    counts.set(path, (counts.get(path) ?? 0) + 1);
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>${path}</title>
      <a id="top" href="/top-link" target="_top">top</a>
      <form id="form" action="/form" method="get" target="_top"><input name="q" value="1"></form>`);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, counts, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

async function embed(driver, id, src) {
  await driver.executeAsyncScript(
    `const [id, src, done] = arguments;
     const frame = document.createElement('iframe');
     frame.id = id;
     frame.onload = () => done();
     frame.src = src;
     document.body.appendChild(frame);`, id, src);
}

test('off-site top-frame navigations reach the server zero times; an embedded page still loads', async (t) => {
  const { server, counts, origin } = await countingServer();
  try {
    await withSession(t, async (session) => {
      const { driver } = session;
      const start = await driver.getCurrentUrl();
      await embed(driver, 'embedded', `${origin}/frame`);
      assert.equal(counts.get('/frame'), 1, 'the sub-frame page loads');

      // A person's click on the embedded page's _top link, and its form.
      await driver.switchTo().frame(await driver.findElement({ id: 'embedded' }));
      await driver.findElement({ id: 'top' }).click();
      await driver.executeScript(`document.getElementById('form').submit();`);
      await driver.switchTo().defaultContent();
      // And the panel's own script.
      await driver.executeScript(`setTimeout(() => location.assign(arguments[0]), 0);`, `${origin}/assign`);

      // A later request of the panel's own page marks that the attempts
      // have been dealt with (sent again if a refused navigation cut a
      // script short).
      await waitFor(async () => {
        if (!counts.get('/sentinel')) {
          await driver.executeScript(`fetch(arguments[0], { mode: 'no-cors' }).catch(() => {});`, `${origin}/sentinel`)
            .catch(() => {});
        }
        return counts.get('/sentinel') >= 1;
      }, { what: 'the sentinel request' });
      assert.deepEqual(
        { link: counts.get('/top-link') ?? 0, form: counts.get('/form') ?? 0, assign: counts.get('/assign') ?? 0 },
        { link: 0, form: 0, assign: 0 },
        `requests seen: ${JSON.stringify([...counts])}`);

      assert.equal(await driver.getCurrentUrl(), start, 'the panel stays on its page');
      const version = await invoke(driver, 'get_app_version');
      assert.equal(version.ok, true, 'the panel page still answers');
      assert.doesNotMatch(await driver.executeScript('return document.body.innerText;'), /content blocker/i);
    });
  } finally {
    server.close();
  }
});
