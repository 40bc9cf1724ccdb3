// A downloaded body reaches the page as memory the web process maps (a
// sealed memfd from the program), byte-exact; a program without its web
// process module beside it takes the GET road and gets the same bytes.
// Needs the hermetic network: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/mapped-body.test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { patternBytes } from './servers/pattern.mjs';
import { artifactsRoot, binaryPath, processesWith, withSession, needsStandIn as skip } from './lib/index.mjs';

const size = 20 * 1024 * 1024;
const url = `https://oss.norvu.cn/bytes?size=${size}`;
const expected = createHash('sha256').update(patternBytes(size)).digest('hex');
const handedOver = `[bridge] 响应体经共享内存交给页面: ${size} 字节`;

// Fetches `url` into the page; answers the body's length and digest.
function fetchBody(driver) {
  return driver.executeAsyncScript(
    `const [url, done] = arguments;
     const ipc = window.__NORVU_IPC__;
     (async () => {
       const rid = await ipc.invoke('http.fetch', { url, method: 'GET', headers: [], maxBodyBytes: 32 * 1024 * 1024 });
       await ipc.invoke('http.fetch_send', { rid });
       const bytes = await ipc.invokeBytes('http.fetch_read_body', { rid });
       const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
       return { ok: true, length: bytes.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
     })().then(done, (error) => done({ ok: false, error: String(error) }));`,
    url,
  );
}

// Mappings of the program's body memfds left in this session's processes.
function mappedBodies(session) {
  const found = [];
  for (const pid of processesWith(session.marker)) {
    let maps = '';
    try {
      maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8');
    } catch {
      continue;
    }
    for (const line of maps.split('\n')) {
      if (!line.includes('/memfd:norvu-body')) continue;
      const [start, end] = line.split(' ')[0].split('-').map((hex) => parseInt(hex, 16));
      found.push(end - start);
    }
  }
  return found;
}

test('a downloaded body arrives byte-exact as mapped memory, for our bridge alone', { skip }, async (t) => {
  await withSession(t, async (session) => {
    const answer = await fetchBody(session.driver);
    assert.equal(answer.ok, true, answer.error);
    assert.equal(answer.length, size);
    assert.equal(answer.sha256, expected);
    assert.ok(session.readProgramLog().includes(handedOver), 'the body went over the memory road');
    assert.deepEqual(mappedBodies(session), [], 'nothing stays mapped once the page has its bytes');
    // Page scripts and a frame of the page find no way to take bodies.
    const seen = await session.driver.executeAsyncScript(
      `const done = arguments[0];
       const frame = document.createElement('iframe');
       frame.srcdoc = '<p>x</p>';
       frame.addEventListener('load', () => {
         const answer = [typeof window.__norvuTakeMapped, typeof frame.contentWindow.__norvuTakeMapped];
         frame.remove();
         done(answer);
       });
       document.body.appendChild(frame);`);
    assert.deepEqual(seen, ['undefined', 'undefined']);
  });
});

test('without the web process module the body comes over the GET, byte-exact', { skip }, async (t) => {
  // The program alone in a folder of its own: no web-extensions/ beside it.
  const folder = fs.mkdtempSync(path.join(artifactsRoot, 'alone-'));
  const alone = path.join(folder, path.basename(binaryPath));
  try {
    fs.linkSync(binaryPath, alone);
  } catch {
    fs.copyFileSync(binaryPath, alone);
  }
  fs.chmodSync(alone, 0o755);
  try {
    await withSession(t, async (session) => {
      const answer = await fetchBody(session.driver);
      assert.equal(answer.ok, true, answer.error);
      assert.equal(answer.length, size);
      assert.equal(answer.sha256, expected);
      assert.ok(!session.readProgramLog().includes(handedOver));
    }, { launcher: alone });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
