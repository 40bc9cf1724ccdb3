// The keychain missing or locked: the program runs on a session bus of its
// own, one with no Secret Service at all and one whose keyring is locked
// (and nothing there to ask the user for the password). A sign-in still
// works for the run, a clear line names the cause, and no token reaches
// the disk or the output; the next run starts signed out.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { Session, storeSession, storedSession, terminate, waitFor } from './lib/index.mjs';
import { filesUnder, findSecrets } from './lib/secrets.mjs';

const unavailable = '[store] 系统钥匙串不可用，会话令牌仅保存在本次运行的内存中';

// A session bus that activates nothing: no service file can bring up a
// keyring or a password prompt behind the test's back.
const busConfig = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

function firstLine(child) {
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.slice(0, text.indexOf('\n')));
    });
    child.on('exit', (code) => reject(new Error(`${child.spawnfile} exited (${code}) before it answered`)));
  });
}

function onBus(address, args) {
  return execFileSync('gdbus', ['call', '--session', ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: 'utf8',
    timeout: 5000,
  });
}

// keyring: null (no Secret Service) or 'locked'.
async function startBus(keyring) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-bus-'));
  fs.writeFileSync(path.join(folder, 'bus.conf'), busConfig);
  const children = [];
  const bus = spawn('dbus-daemon', [`--config-file=${path.join(folder, 'bus.conf')}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  children.push(bus);
  const stop = async () => {
    for (const child of children.reverse()) if (child.exitCode === null) child.kill('SIGTERM');
    await terminate(children.map((c) => c.pid).filter(Boolean));
    fs.rmSync(folder, { recursive: true, force: true });
  };
  try {
    const address = (await firstLine(bus)).trim();
    if (keyring === 'locked') {
      for (const sub of ['data', 'run']) fs.mkdirSync(path.join(folder, sub), { mode: 0o700 });
      const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
        env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, XDG_DATA_HOME: path.join(folder, 'data'),
          XDG_RUNTIME_DIR: path.join(folder, 'run') },
        stdio: ['pipe', 'ignore', 'ignore'],
      });
      children.push(daemon);
      daemon.stdin.end(randomBytes(12).toString('hex'));
      const owned = ['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets'];
      await waitFor(() => onBus(address, owned).includes('true'), { what: 'the keyring on the bus' });
      // The login collection exists once the daemon has unlocked it; then lock it.
      const lock = ['--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
        '--method', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']"];
      await waitFor(() => onBus(address, lock).includes('collection/login'), { what: 'the locked login collection' });
    }
    return { address, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

for (const [what, keyring] of [['no Secret Service on the bus', null], ['the keyring locked', 'locked']]) {
  test(`with ${what}, a sign-in holds for the run with a clear line, no token on disk, signed out next run`, async (t) => {
    const bus = await startBus(keyring);
    const session = new Session(t.name);
    try {
      const pair = {
        token: `e2e-access-${randomBytes(12).toString('hex')}`,
        refreshToken: `e2e-refresh-${randomBytes(12).toString('hex')}`,
      };
      await session.start({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
      await storeSession(session.driver, pair);
      assert.deepEqual(await storedSession(session.driver), pair, 'the pair is kept in memory for the run');
      await waitFor(() => session.readProgramLog().includes(unavailable), { what: 'the keychain line' });
      await session.end();

      const scanned = filesUnder(session.root).concat(session.programLog);
      assert.ok(scanned.some((f) => f.endsWith('auth.json')), 'the store file was written');
      assert.deepEqual(findSecrets(scanned, { access: pair.token, refresh: pair.refreshToken }, session.root), []);

      await session.start({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
      assert.deepEqual(await storedSession(session.driver), { token: null, refreshToken: null });
    } finally {
      await session.stop();
      await bus.stop();
    }
  });
}
