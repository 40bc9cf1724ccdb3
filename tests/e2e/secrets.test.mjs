// After a signed-in session, nothing the program wrote holds the access or
// the refresh token: not its store files, not its standard error, not the
// web views' cookie jar and caches. Plain, UTF-16 and base64 forms are
// looked for; the keychain's own files are the one place they may be.
// Needs the hermetic network: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/secrets.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { invoke, issueSession, resetServer, serverRequests, storeSession, waitFor, withSession, needsStandIn as skip } from './lib/index.mjs';
import { filesUnder, findSecrets } from './lib/secrets.mjs';

test('after a signed-in session no token is in any file the program wrote, its output or its cookie jar', { skip }, async (t) => {
  await resetServer();
  await withSession(t, async (session) => {
    const { driver } = session;
    const pair = await issueSession();
    await storeSession(driver, pair);
    // The session in use: a reload makes the page read the pair and use it.
    await driver.navigate().refresh();
    await waitFor(async () => (await serverRequests()).some((r) => String(r.headers.authorization ?? '').includes(pair.token)),
      { what: 'a request with the access token' });
    assert.equal((await invoke(driver, 'store.load', { path: 'auth.json' })).ok, true);
    await session.end();

    const keychain = (folder) => path.basename(folder) === 'keyrings';
    const scanned = filesUnder(session.root, keychain).concat(session.programLog);
    const found = findSecrets(scanned, { access: pair.token, refresh: pair.refreshToken }, session.root);
    fs.writeFileSync(session.artifact('secrets-scan.json'), JSON.stringify({
      scanned: scanned.map((f) => path.relative(session.root, f)), found }, null, 2));
    assert.ok(scanned.some((f) => f.endsWith('auth.json')), 'the store file was among the scanned');
    assert.deepEqual(found, []);
  });
});
