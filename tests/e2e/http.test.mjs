// The HTTP service from a real page, against the stand-in product server.
// Needs the hermetic network: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/http.test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { patternBytes } from './servers/pattern.mjs';
import { invoke, resetServer, setSwitches, withSession, needsStandIn as skip } from './lib/index.mjs';

// fetch → send → read body through the bridge (as bytes, or with `asText`
// as base64 on the message road); the body's SHA-256 and length are taken in
// the page, so 50 MB need not travel back to the test.
function pageFetch(driver, url, init = {}) {
  return driver.executeAsyncScript(
    `const [url, init, done] = arguments;
     const ipc = window.__NORVU_IPC__;
     (async () => {
       const rid = await ipc.invoke('http.fetch', { url, method: init.method || 'GET', headers: init.headers || [],
                                                   ...(init.body !== undefined ? { body: init.body } : {}),
                                                   ...(init.maxBodyBytes ? { maxBodyBytes: init.maxBodyBytes } : {}) });
       const meta = await ipc.invoke('http.fetch_send', { rid });
       let bytes;
       if (init.asText) {
         const binary = atob(await ipc.invoke('http.fetch_read_body', { rid }));
         bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
       } else {
         bytes = await ipc.invokeBytes('http.fetch_read_body', { rid });
         if (!(bytes instanceof Uint8Array)) throw new Error('not bytes: ' + JSON.stringify(bytes));
       }
       const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
       const hex = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
       const head = bytes.length < 4096 ? new TextDecoder().decode(bytes) : '';
       return { ok: true, status: meta.status, headers: meta.headers, url: meta.url, length: bytes.length, sha256: hex, head };
     })().then(done, (error) => done({ ok: false, error: String(error) }));`,
    url,
    init,
  );
}

function proxied() {
  return fs.readFileSync(process.env.NORVU_PROXY_LOG, 'utf8').split('\n').filter(Boolean);
}

test('a fetch to the product host passes; other hosts are refused before any connection', { skip }, async (t) => {
  await withSession(t, async (session) => {
    const answer = await pageFetch(session.driver, 'https://www.norvu.cn/v11/echo', {
      method: 'POST', headers: [['content-type', 'application/json']], body: '{"a":1}',
    });
    assert.equal(answer.ok, true, answer.error);
    assert.equal(answer.status, 200);
    const echo = JSON.parse(answer.head);
    assert.equal(echo.data.method, 'POST');
    assert.equal(echo.data.bodyLength, 7);
    // The cookie the server set comes back on the next request.
    const again = JSON.parse((await pageFetch(session.driver, 'https://www.norvu.cn/v11/echo')).head);
    assert.equal(again.data.cookie, 'sid=abc');
    // The message road still reads a body, as base64 text.
    const asText = await pageFetch(session.driver, 'https://www.norvu.cn/v11/echo', { asText: true });
    assert.equal(JSON.parse(asText.head).data.method, 'GET');
    // A body is read once; a second read finds the request gone.
    const twice = await session.driver.executeAsyncScript(
      `const done = arguments[0];
       const ipc = window.__NORVU_IPC__;
       (async () => {
         const rid = await ipc.invoke('http.fetch', { url: 'https://www.norvu.cn/v11/echo', method: 'GET', headers: [] });
         await ipc.invoke('http.fetch_send', { rid });
         const first = await ipc.invokeBytes('http.fetch_read_body', { rid });
         const second = await ipc.invokeBytes('http.fetch_read_body', { rid }).then(() => 'read', (e) => String(e));
         return { first: first.length, second, rid };
       })().then(done, (error) => done({ error: String(error) }));`);
    assert.ok(twice.first > 0, twice.error);
    assert.equal(twice.second, `unknown request ${twice.rid}`);

    const before = proxied().length;
    for (const url of ['https://example.com/', 'https://www.norvu.cn.example.com/', 'https://127.0.0.1/',
                       'https://www.norvu.cn:8443/', 'http://www.norvu.cn/']) {
      const refused = await pageFetch(session.driver, url);
      assert.deepEqual(refused, { ok: false, error: `url not allowed on the configured scope: ${url}` });
    }
    assert.equal(proxied().length, before, 'no tunnel was opened for a refused URL');
  });
});

test('redirects are followed within the scope only', { skip }, async (t) => {
  await withSession(t, async (session) => {
    // The proxy's log holds the whole run; only this test's tunnels count.
    const earlier = proxied().length;
    const inside = await pageFetch(session.driver,
      'https://www.norvu.cn/redirect?to=' + encodeURIComponent('https://files.norvu.cn/v11/echo'));
    assert.equal(inside.status, 200);
    assert.equal(inside.url, 'https://files.norvu.cn/v11/echo');
    const outside = await pageFetch(session.driver,
      'https://www.norvu.cn/redirect?to=' + encodeURIComponent('https://example.com/v11/echo'));
    assert.equal(outside.status, 302);
    assert.ok(!proxied().slice(earlier).includes('example.com:443'));
  });
});

test('a 50 MB download arrives intact', { skip }, async (t) => {
  await withSession(t, async (session) => {
    const size = 50 * 1024 * 1024;
    // Past the default body limit: the request asks for room for it.
    const answer = await pageFetch(session.driver, `https://oss.norvu.cn/bytes?size=${size}`, { maxBodyBytes: size });
    assert.equal(answer.ok, true, answer.error);
    assert.equal(answer.length, size);
    assert.equal(answer.sha256, createHash('sha256').update(patternBytes(size)).digest('hex'));
  });
});

test('a download cut short rejects on both roads, never hands short bytes over', { skip }, async (t) => {
  await withSession(t, async (session) => {
    const size = 8 * 1024 * 1024;
    const url = `https://oss.norvu.cn/bytes?size=${size}&cut=${3 * 1024 * 1024}`;
    for (const init of [{}, { asText: true }]) {
      const answer = await pageFetch(session.driver, url, init);
      assert.equal(answer.ok, false, `${JSON.stringify(init)}: ${answer.length} bytes came as success`);
    }
    // The same server still answers whole downloads afterwards.
    const whole = await pageFetch(session.driver, `https://oss.norvu.cn/bytes?size=${size}`);
    assert.equal(whole.length, size);
    assert.equal(whole.sha256, createHash('sha256').update(patternBytes(size)).digest('hex'));
  });
});

test('a 64 MiB JSON answer stops at the body limit and fails the read with the reason, on both roads', { skip }, async (t) => {
  await resetServer();
  await setSwitches({ echoJsonBytes: 64 * 1024 * 1024 });
  try {
    await withSession(t, async (session) => {
      for (const init of [{}, { asText: true }]) {
        const answer = await pageFetch(session.driver, 'https://www.norvu.cn/v11/echo', init);
        assert.equal(answer.ok, false, `${JSON.stringify(init)}: ${answer.length} bytes came as success`);
        assert.match(answer.error, /^(Error: )?the response body is larger than its limit of 16 MiB$/, JSON.stringify(init));
      }
      // The same answer is read whole by a request that asks for room for it.
      const roomy = await pageFetch(session.driver, 'https://www.norvu.cn/v11/echo', { maxBodyBytes: 80 * 1024 * 1024 });
      assert.equal(roomy.ok, true, roomy.error);
      assert.ok(roomy.length >= 64 * 1024 * 1024, `${roomy.length} bytes`);
    });
  } finally {
    await resetServer();
  }
});

// The program's resident memory, in bytes.
function residentBytes(pid) {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(line.split(/\s+/)[1]) * 1024;
}

test('a 64 MiB answer left unread is held back, not held whole, and a later save still writes all of it', { skip }, async (t) => {
  const size = 64 * 1024 * 1024;
  await resetServer();
  await setSwitches({ echoJsonBytes: size });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-held-'));
  try {
    await withSession(t, async (session) => {
      const [pid] = session.programPids();
      const before = residentBytes(pid);
      const rid = (await invoke(session.driver, 'http.fetch', { url: 'https://www.norvu.cn/v11/echo' })).value;
      assert.equal((await invoke(session.driver, 'http.fetch_send', { rid })).ok, true);
      // Nobody reads it for a while: what the program holds meanwhile stays far from the body's size.
      let most = before;
      for (let i = 0; i < 20; i++) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        most = Math.max(most, residentBytes(pid));
      }
      const grew = `grew by ${((most - before) / 1048576).toFixed(1)} MiB`;
      t.diagnostic(grew);
      assert.ok(most - before < 40 * 1024 * 1024, grew);
      const saved = await invoke(session.driver, 'http.fetch_save_body',
        { fileName: 'big.json', rid, downloadDir: folder });
      assert.equal(saved.ok, true, JSON.stringify(saved.error));
      const written = fs.readFileSync(saved.value.path);
      assert.ok(written.length >= size, `${written.length} bytes`);
      assert.equal(JSON.parse(written.toString('utf8')).data.items.length, Math.ceil(size / 1021) + 1);
    });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
    await resetServer();
  }
});
