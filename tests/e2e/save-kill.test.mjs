// A save killed at any moment: 50 MiB saves on both roads (a download written
// as it arrives, and the page's own bytes through save_downloaded_file), each
// ended by SIGKILL at a chosen point of its write, then the program started
// again on the same folders. A visible file is either absent or whole, and
// nothing else of an unfinished save is left once the program is back.
// Needs the hermetic network (the download comes from the stand-in).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { patternBytes } from './servers/pattern.mjs';
import { startSession, needsStandIn as skip } from './lib/index.mjs';

const size = 50 * 1024 * 1024;
const fileName = '季度报告.docx';
// The names the free-name rule gives `fileName`; anything else in the folder is a leftover.
const savedName = /^季度报告( \(\d+\))?\.docx$/;
// Kills per road; each lands at its own share of the write, from its first
// byte to its last (and the flush after it).
const killsPerRoad = 9;

// A save in the page: with `wait`, its answer ({ok, value} or {ok, error});
// without, it returns at once (the program is killed before it answers) and
// a failure is kept in the page for the test to show.
function save(driver, road, downloadDir, { wait = false } = {}) {
  return driver.executeAsyncScript(
    `const [road, url, size, fileName, downloadDir, wait, done] = arguments;
     const ipc = window.__NORVU_IPC__;
     const saved = (async () => {
       if (road === 'download') {
         const rid = await ipc.invoke('http.fetch', { url });
         await ipc.invoke('http.fetch_send', { rid });
         return ipc.invoke('http.fetch_save_body', { fileName, rid, downloadDir });
       }
       // The stand-in's pattern, made here: the bytes cross as the page's own.
       const block = new Uint8Array(1 << 16);
       for (let i = 0; i < block.length; i++) block[i] = (i * 131 + (i >> 8)) & 255;
       const bytes = new Uint8Array(size);
       for (let at = 0; at < size; at += block.length) bytes.set(block.subarray(0, Math.min(block.length, size - at)), at);
       return ipc.invoke('save_downloaded_file', { fileName, bytes, downloadDir });
     })().then((value) => ({ ok: true, value }), (error) => {
       window.__saveError = String(error);
       return { ok: false, error: String(error) };
     });
     if (wait) saved.then(done);
     else done(null);`,
    road,
    `https://oss.norvu.cn/bytes?size=${size}`,
    size,
    fileName,
    downloadDir,
    wait,
  );
}

// How far the program has written the file it holds open in `folder`
// (whatever it is named, or unnamed), or null when it holds none.
function writtenInto(pid, folder) {
  let fds;
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`);
  } catch {
    return null;
  }
  for (const fd of fds) {
    try {
      if (!fs.readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith(`${folder}/`)) continue;
      return Number(/^pos:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8'))[1]);
    } catch {
      // Closed meanwhile.
    }
  }
  return null;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whether every thread of `pid` has ended. A killed process whose thread is
// still inside a flush shows as a zombie already, yet holds its files (the
// single-instance lock among them) until that thread is out.
function ended(pid) {
  let threads;
  try {
    threads = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return true;
  }
  return threads.every((tid) => {
    try {
      return /\) [ZX] /.test(fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'));
    } catch {
      return true;
    }
  });
}

// Waits until the save has written `target` bytes (or has let its file go),
// then kills the program; answers how far the write had come.
async function killAt(pid, folder, target, failure) {
  const deadline = Date.now() + 20000;
  let seen = null;
  for (;;) {
    const written = writtenInto(pid, folder);
    if (written === null && seen !== null) break; // done with the file before the mark
    if (written !== null) seen = written;
    if (seen !== null && seen >= target) break;
    if (Date.now() >= deadline) assert.fail(`the save never reached ${target} bytes (last seen: ${seen}; ${await failure()})`);
    await sleep(1);
  }
  process.kill(pid, 'SIGKILL');
  while (!ended(pid)) await sleep(5);
  return seen;
}

test('a save killed at any moment leaves each visible file absent or whole, and no leftover after the next start', { skip }, async (t) => {
  const expected = patternBytes(size);
  const session = await startSession(t.name);
  const folder = path.join(session.root, 'saved');
  const checked = new Set();
  const moments = [];
  const faults = [];
  let whole = 0;
  try {
    for (let i = 0; i < killsPerRoad * 2; i++) {
      const road = i % 2 === 0 ? 'download' : 'bytes';
      const share = Math.floor(i / 2) / (killsPerRoad - 1);
      const pids = session.programPids();
      assert.equal(pids.length, 1, `program processes: ${pids}`);
      const [pid] = pids;
      await save(session.driver, road, folder);
      const written = await killAt(pid, folder, Math.floor(share * size), () =>
        session.driver.executeScript('return window.__saveError ?? "no error"'));
      moments.push(`${road}@${written ?? '-'}`);
      // The program is gone with its session; start it again on the same folders.
      session.driver = null;
      await session.end();
      await session.start();
      for (const name of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
        if (checked.has(name)) continue;
        checked.add(name);
        const after = `after the kill of ${road} at ${written} bytes`;
        if (!savedName.test(name)) {
          faults.push(`${after}: a leftover ${name}`);
          continue;
        }
        const bytes = fs.readFileSync(path.join(folder, name));
        if (bytes.length !== size || !bytes.equals(expected)) faults.push(`${after}: ${name} holds ${bytes.length} bytes`);
        else whole++;
      }
    }
    t.diagnostic(`killed at ${moments.join(' ')}; whole files left: ${whole}`);
    assert.deepEqual(faults, []);
    // Left to finish, each road answers a free name and leaves the whole file under it.
    for (const road of ['download', 'bytes']) {
      const answer = await save(session.driver, road, folder, { wait: true });
      assert.equal(answer.ok, true, answer.error);
      assert.match(answer.value.fileName, savedName);
      assert.equal(answer.value.path, path.join(folder, answer.value.fileName));
      assert.ok(fs.readFileSync(answer.value.path).equals(expected), `${road}: ${answer.value.fileName} is whole`);
    }
    assert.equal(fs.readdirSync(folder).length, whole + 2);
    // The kills fell inside the writes, not only around them.
    const inside = moments.filter((m) => /@\d+$/.test(m) && Number(m.split('@')[1]) < size).length;
    assert.ok(inside >= killsPerRoad, `only ${inside} kills fell inside a write: ${moments.join(' ')}`);
  } finally {
    await session.stop();
  }
});
