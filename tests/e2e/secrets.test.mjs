// After a signed-in session, nothing the program wrote holds the access or
// the refresh token: not its store files, not its standard error, not the
// web views' cookie jar and caches. Plain, UTF-16 and base64 forms are
// looked for; the keychain's own files are the one place they may be.
// Needs the hermetic network: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/secrets.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { invoke, issueSession, resetServer, serverRequests, storeSession, waitFor, withSession } from './lib/index.mjs';

const hermetic = process.env.NORVU_HERMETIC === '1';
const skip = hermetic ? false : 'needs tests/e2e/network/hermetic.sh';

// Base64 of a secret inside a longer base64 text depends on where it
// starts; the middle of each of the three alignments is always there.
function base64Forms(secret) {
  const forms = [];
  for (const lead of ['', 'a', 'ab']) {
    const text = Buffer.from(lead + secret).toString('base64');
    const skipLead = lead ? 4 : 0;
    const core = text.slice(skipLead, text.length - 4);
    forms.push(core, core.replace(/\+/g, '-').replace(/\//g, '_'));
  }
  return forms;
}

function forms(secret) {
  return [
    ['plain', Buffer.from(secret, 'utf8')],
    ['UTF-16LE', Buffer.from(secret, 'utf16le')],
    ['UTF-16BE', Buffer.from(secret, 'utf16le').swap16()],
    ['percent-encoded', Buffer.from(encodeURIComponent(secret))],
    ...base64Forms(secret).map((form) => ['base64', Buffer.from(form)]),
  ];
}

function files(folder, skipFolder) {
  const out = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!skipFolder(full)) out.push(...files(full, skipFolder));
    } else if (entry.isFile()) out.push(full);
  }
  return out;
}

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
    const scanned = files(session.root, keychain).concat(session.programLog);
    const found = [];
    for (const file of scanned) {
      const bytes = fs.readFileSync(file);
      for (const [which, secret] of [['access', pair.token], ['refresh', pair.refreshToken]]) {
        for (const [form, needle] of forms(secret)) {
          if (bytes.includes(needle)) found.push(`${which} token (${form}) in ${path.relative(session.root, file)}`);
        }
      }
    }
    fs.writeFileSync(session.artifact('secrets-scan.json'), JSON.stringify({
      scanned: scanned.map((f) => path.relative(session.root, f)), found }, null, 2));
    assert.ok(scanned.some((f) => f.endsWith('auth.json')), 'the store file was among the scanned');
    assert.deepEqual(found, []);
  });
});
