// The program under faults a machine brings: killed in the middle of store
// saves, saving into a full or a read-only folder, twenty launches at once,
// its web process killed. What each fault left is written to the test's
// artifacts (faults-*.json).
// Needs root for the mounts: tests/e2e/network/hermetic.sh node tests/e2e/run.mjs tests/e2e/faults.test.mjs
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  Session, binaryPath, invoke, issueSession, processesWith, resetServer, serverRequests, storeSession, terminate,
  waitFor, withSession,
  needsStandIn,
} from './lib/index.mjs';

const root = process.getuid?.() === 0;
const needsRoot = root ? false : 'needs root (mounts)';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const storeFolder = (session) => path.join(session.env.XDG_DATA_HOME, 'com.norvu.desktop');
const leftovers = (folder, name) => fs.readdirSync(folder).filter((f) => f.startsWith(`.${name}.tmp-`));

// Saves from the page in a loop until the program dies; each version carries
// its round and number and a large pad, so a torn file shows.
const saveLoop = `
  const [round, pad] = arguments;
  const ipc = window.__NORVU_IPC__;
  window.savedVersions = 0;
  (async () => {
    await ipc.invoke('store.load', { path: 'faults.json' });
    for (let i = 0; ; i++) {
      await ipc.invoke('store.set', { path: 'faults.json', key: 'version', value: { round, i, pad: 'x'.repeat(pad) } });
      await ipc.invoke('store.save', { path: 'faults.json' });
      window.savedVersions = i + 1;
    }
  })();`;

test('killed during store saves again and again, the store file is always one whole version and leftovers go', async (t) => {
  const session = new Session(t.name);
  const rounds = Number(process.env.NORVU_KILL_ROUNDS ?? 12);
  const pad = 4 << 20;
  const seen = [];
  try {
    for (let round = 0; round < rounds; round++) {
      if (round === 1) {
        // One leftover as a kill between write and rename leaves it, and
        // files the store does not own, which stay.
        for (const f of ['.faults.json.tmp-e2eAb1', '.other.json.tmp-e2eAb1', 'faults.json.tmp-e2eAb1']) {
          fs.writeFileSync(path.join(storeFolder(session), f), '{"torn":');
        }
      }
      await session.start();
      if (round > 0) {
        // The load at start of this round removes what the kill left.
        assert.equal((await invoke(session.driver, 'store.load', { path: 'faults.json' })).ok, true);
        assert.deepEqual(leftovers(storeFolder(session), 'faults.json'), [], `leftovers after the load of round ${round}`);
        if (round === 1) {
          for (const f of ['.other.json.tmp-e2eAb1', 'faults.json.tmp-e2eAb1']) {
            assert.ok(fs.existsSync(path.join(storeFolder(session), f)), `${f} is not the store's own and stays`);
          }
        }
      }
      await session.driver.executeScript(saveLoop, round, pad);
      await waitFor(() => session.driver.executeScript('return window.savedVersions > 0'), { what: 'a first save' });
      await sleep(50 + ((round * 137) % 400));
      for (const pid of session.programPids()) process.kill(pid, 'SIGKILL');
      await session.end();
      const file = path.join(storeFolder(session), 'faults.json');
      const text = fs.readFileSync(file, 'utf8');
      let version;
      assert.doesNotThrow(() => { version = JSON.parse(text).version; }, `round ${round}: the store file is not whole JSON`);
      assert.equal(version.pad.length, pad, `round ${round}: a torn version`);
      assert.ok(version.round <= round);
      seen.push({ round, kept: { round: version.round, i: version.i }, leftovers: leftovers(storeFolder(session), 'faults.json').length });
    }
    await session.start();
    assert.equal((await invoke(session.driver, 'store.load', { path: 'faults.json' })).ok, true);
    assert.deepEqual(leftovers(storeFolder(session), 'faults.json'), []);
  } finally {
    fs.writeFileSync(session.artifact('faults-kill.json'), JSON.stringify(seen, null, 2));
    await session.stop();
  }
});

function mount(args) {
  execFileSync('mount', args, { stdio: 'inherit' });
}

// Bytes made in the page and saved through the byte road.
const saveBytes = `
  const [fileName, size, downloadDir, done] = arguments;
  const bytes = new Uint8Array(size).fill(120);
  window.__NORVU_IPC__.invoke('save_downloaded_file', { fileName, bytes, downloadDir })
    .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message || error) }));`;

test('saves into a full folder or a read-only one fail with a clear text and leave no partial file', { skip: needsRoot }, async (t) => {
  await withSession(t, async (session) => {
    const { driver } = session;
    const full = path.join(session.root, 'full');
    const readOnly = path.join(session.root, 'read-only');
    fs.mkdirSync(full);
    fs.mkdirSync(readOnly);
    mount(['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', full]);
    mount(['--bind', readOnly, readOnly]);
    mount(['-o', 'remount,bind,ro', readOnly]);
    const seen = {};
    try {
      seen.full = await driver.executeAsyncScript(saveBytes, 'big.bin', 3 << 20, full);
      seen.readOnly = await driver.executeAsyncScript(saveBytes, 'small.bin', 1024, readOnly);
      seen.fullFolder = fs.readdirSync(full);
      seen.readOnlyFolder = fs.readdirSync(readOnly);

      // The store: its folder turned read-only under a saved file.
      const store = storeFolder(session);
      assert.equal((await invoke(driver, 'store.load', { path: 'kept.json' })).ok, true);
      assert.equal((await invoke(driver, 'store.set', { path: 'kept.json', key: 'a', value: 1 })).ok, true);
      assert.equal((await invoke(driver, 'store.save', { path: 'kept.json' })).ok, true);
      mount(['--bind', store, store]);
      mount(['-o', 'remount,bind,ro', store]);
      try {
        await invoke(driver, 'store.set', { path: 'kept.json', key: 'a', value: 2 });
        seen.store = await invoke(driver, 'store.save', { path: 'kept.json' });
        seen.storeFile = fs.readFileSync(path.join(store, 'kept.json'), 'utf8');
        seen.storeFolder = fs.readdirSync(store);
      } finally {
        execFileSync('umount', [store]);
      }
    } finally {
      fs.writeFileSync(session.artifact('faults-folders.json'), JSON.stringify(seen, null, 2));
      execFileSync('umount', [full]);
      execFileSync('umount', [readOnly]);
    }
    assert.equal(seen.full.ok, false, JSON.stringify(seen.full));
    assert.match(seen.full.error, /space|空间|ENOSPC/i);
    assert.deepEqual(seen.fullFolder, [], 'no partial file in the full folder');
    assert.equal(seen.readOnly.ok, false, JSON.stringify(seen.readOnly));
    assert.match(seen.readOnly.error, /read-only|只读|EROFS/i);
    assert.deepEqual(seen.readOnlyFolder, []);
    assert.equal(seen.store.ok, false, JSON.stringify(seen.store));
    assert.match(JSON.stringify(seen.store.error), /read-only|只读|EROFS/i);
    assert.deepEqual(JSON.parse(seen.storeFile), { a: 1 }, 'the saved version stays');
    assert.deepEqual(seen.storeFolder.filter((f) => f.includes('.tmp-')), []);
  });
});

test('twenty launches at once leave one program; every other launch exits 0', async (t) => {
  const session = new Session(t.name);
  try {
    let exited = 0;
    let othersDone;
    const allButOne = new Promise((resolve) => { othersDone = resolve; });
    const launches = Array.from({ length: 20 }, (_, n) => new Promise((resolve) => {
      const log = fs.openSync(session.artifact(`launch-${n}.log`), 'w');
      const child = spawn(binaryPath, [], { env: session.env, stdio: ['ignore', log, log] });
      // The one that stays is still running when the others are done.
      const timer = setTimeout(() => resolve({ n, pid: child.pid, running: true }), 30000);
      allButOne.then(() => setTimeout(() => resolve({ n, pid: child.pid, running: true }), 1000));
      child.on('exit', (code, signal) => {
        clearTimeout(timer);
        fs.closeSync(log);
        resolve({ n, pid: child.pid, code, signal });
        if (++exited === 19) othersDone();
      });
    }));
    const results = await Promise.all(launches);
    fs.writeFileSync(session.artifact('faults-launches.json'), JSON.stringify(results, null, 2));
    const running = results.filter((r) => r.running);
    assert.equal(running.length, 1, JSON.stringify(results));
    for (const r of results.filter((x) => !x.running)) assert.deepEqual([r.code, r.signal], [0, null], `launch ${r.n}`);
    assert.deepEqual(session.programPids(), [running[0].pid]);
  } finally {
    await terminate(processesWith(session.marker));
    fs.rmSync(session.root, { recursive: true, force: true });
  }
});

function webProcesses(session) {
  return processesWith(session.marker).filter((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`).includes('WebKitWebProcess');
    } catch {
      return false;
    }
  });
}

// The driver's session ends with the web process it drove, so the reloaded
// page shows itself at the stand-in: its start-up session check carries the
// stored token, which it can only have read through a working bridge.
test('a killed web process comes back with the page and a working bridge', { skip: needsStandIn }, async (t) => {
  await resetServer();
  await withSession(t, async (session) => {
    const { driver } = session;
    const pair = await issueSession();
    await storeSession(driver, pair);
    const before = webProcesses(session);
    assert.ok(before.length >= 1, 'a web process of the session');
    const killedAt = Date.now();
    for (const pid of before) process.kill(pid, 'SIGKILL');
    await waitFor(() => webProcesses(session).some((pid) => !before.includes(pid)), { what: 'a new web process', timeout: 10000 });
    const withToken = await waitFor(async () => (await serverRequests()).find((r) =>
      r.time > killedAt && String(r.headers.authorization ?? '').includes(pair.token)),
      { what: 'a request of the reloaded page with the stored token', timeout: 10000 });
    fs.writeFileSync(session.artifact('faults-web-process.json'), JSON.stringify({
      killed: before, backAfterMs: withToken.time - killedAt, request: `${withToken.method} ${withToken.path}` }, null, 2));
    assert.equal(session.programPids().length, 1, 'the program itself lives on');
  });
});
