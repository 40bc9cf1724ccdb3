// The launch check's "update-available" reaches the main panel's page. The
// check starts with the program, before any test code can listen, so the
// stand-in update server is reached through a proxy that holds the
// connection (a slow network, as far as the program can tell) until the
// page listens.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { binaryPath, collectEvents, invoke, readEvents, Session, waitFor } from './lib/index.mjs';
import { startUpdateServer } from './servers/update-server.mjs';

const endpoint = '/api/desktop/update/linux/x86_64/1.0.4';

// A TCP relay to `upstream` that accepts at once but forwards nothing, in
// either direction, until release().
async function heldRelay(upstream) {
  const port = Number(new URL(upstream).port);
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const sockets = [];
  const server = net.createServer((client) => {
    sockets.push(client);
    const early = [];
    const keep = (chunk) => early.push(chunk);
    client.on('data', keep);
    client.on('error', () => {});
    released.then(() => {
      const next = net.connect(port, '127.0.0.1', () => {
        client.off('data', keep);
        for (const chunk of early) next.write(chunk);
        client.pipe(next);
        next.pipe(client);
      });
      sockets.push(next);
      next.on('error', () => client.destroy());
      client.on('close', () => next.destroy());
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    held: () => sockets.length,
    release,
    close() {
      for (const socket of sockets) socket.destroy();
      server.close();
    },
  };
}

test('the update found at launch reaches the main panel page as update-available with its version', async (t) => {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'norvu-update-event-'));
  const certs = path.join(work, 'certs');
  fs.mkdirSync(certs);
  // The stand-in's CA is the system bundle only inside the program's own
  // mount namespace.
  const launcher = path.join(work, 'launch');
  fs.writeFileSync(
    launcher,
    `#!/bin/sh\nexec unshare --mount sh -c 'mount --bind "$NORVU_E2E_CA_BUNDLE" /etc/ssl/certs/ca-certificates.crt && exec "$0" "$@"' '${binaryPath}' "$@"\n`,
    { mode: 0o755 },
  );
  const server = await startUpdateServer(certs, ['www.norvu.cn']);
  const relay = await heldRelay(server.proxyUrl);
  const session = new Session(t.name);
  try {
    server.route(
      endpoint,
      200,
      JSON.stringify({ version: '1.0.5', notes: '修复', url: 'https://www.norvu.cn/dl/pkg.tar.gz', signature: 'c2ln' }),
      'application/json',
    );
    await session.start({
      launcher,
      env: { https_proxy: relay.url, HTTPS_PROXY: relay.url, no_proxy: '127.0.0.1,localhost', NORVU_E2E_CA_BUNDLE: server.caBundle },
    });
    const { driver } = session;
    // The launch check is on its way, held before the server.
    await waitFor(() => relay.held() > 0, { what: 'the launch check to reach the proxy' });
    assert.deepEqual(await invoke(driver, 'get_pending_update'), { ok: true, value: null });
    await collectEvents(driver, 'update-available');
    relay.release();

    const events = await waitFor(
      async () => {
        const seen = await readEvents(driver, 'update-available');
        return seen?.length ? seen : null;
      },
      { what: 'update-available in the page', timeout: 30000 },
    );
    assert.deepEqual(events, ['1.0.5']);
    // The page's own API requests (usage events, the session check) pass the same server.
    const checks = server.requests.filter((r) => r.path.startsWith('/api/desktop/update/'));
    assert.deepEqual(checks.map((r) => [r.host, r.path]), [['www.norvu.cn', endpoint]]);
    assert.deepEqual(await invoke(driver, 'get_pending_update'), { ok: true, value: '1.0.5' });
    assert.match(session.readProgramLog(), /\[updater\] 发现新版本: v1\.0\.5，等待用户确认安装/);
  } finally {
    await session.stop();
    relay.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
