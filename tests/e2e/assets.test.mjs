// The app:// answers as a page's fetch sees them: their headers, and paths
// decoded exactly once by the lookup (a broken escape is the lookup's to
// replace, not a refused address).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withSession } from './lib/index.mjs';

function fetchInPage(driver, url) {
  return driver.executeAsyncScript(
    `const [url, done] = arguments;
     fetch(url).then(
       async (r) => done({ status: r.status, type: r.headers.get('content-type'),
                           origin: r.headers.get('access-control-allow-origin'), length: (await r.text()).length }),
       (e) => done({ error: String(e) }));`,
    url,
  );
}

test('asset answers carry Content-Type and Access-Control-Allow-Origin, and odd escapes reach the lookup', async (t) => {
  await withSession(t, async (session) => {
    const { driver } = session;
    const page = await fetchInPage(driver, 'app://localhost/index.html');
    assert.deepEqual({ status: page.status, type: page.type, origin: page.origin },
      { status: 200, type: 'text/html', origin: 'app://localhost' }, JSON.stringify(page));
    const scripts = await driver.executeScript(
      `return [...document.querySelectorAll('script[src]')].map((s) => s.getAttribute('src'));`);
    assert.ok(scripts.length, 'the page loads a script');
    const script = await fetchInPage(driver, new URL(scripts[0], 'app://localhost/').href);
    assert.equal(script.type, 'text/javascript', JSON.stringify(script));
    assert.equal(script.origin, 'app://localhost');

    // Not UTF-8 once decoded, and a broken escape: both fall back to the
    // main page like any other unknown path.
    for (const odd of ['app://localhost/%FF%FE', 'app://localhost/%zz']) {
      const answer = await fetchInPage(driver, odd);
      assert.equal(answer.status, 200, `${odd}: ${JSON.stringify(answer)}`);
      assert.equal(answer.length, page.length, odd);
    }
  });
});
