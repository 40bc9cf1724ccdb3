// Saving a downloaded document from the page, and opening it.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { heartbeat, invoke, waitFor, withSession } from './lib/index.mjs';

test('a page saves bytes twice under one name and gets a numbered second file', async (t) => {
  await withSession(t, async (session) => {
    const folder = path.join(session.root, 'saved', '文档');
    const bytes = [...randomBytes(200 * 1024)];
    const first = await invoke(session.driver, 'save_downloaded_file', {
      fileName: '报告.docx',
      bytes,
      downloadDir: folder,
    });
    assert.deepEqual(first, { ok: true, value: { fileName: '报告.docx', path: path.join(folder, '报告.docx') } });
    const second = await invoke(session.driver, 'save_downloaded_file', {
      fileName: '报告.docx',
      bytes,
      downloadDir: folder,
    });
    assert.deepEqual(second, {
      ok: true,
      value: { fileName: '报告 (1).docx', path: path.join(folder, '报告 (1).docx') },
    });
    for (const name of ['报告.docx', '报告 (1).docx']) {
      assert.ok(fs.readFileSync(path.join(folder, name)).equals(Buffer.from(bytes)), `${name} holds the sent bytes`);
    }

    // A name that tries to leave the folder stays in it.
    const escape = await invoke(session.driver, 'save_downloaded_file', {
      fileName: '../../outside.pdf',
      bytes: [1, 2, 3],
      downloadDir: folder,
    });
    assert.equal(escape.value.path, path.join(folder, 'outside.pdf'));
    assert.equal(fs.existsSync(path.join(session.root, 'outside.pdf')), false);

    // Unreadable bytes: refused, nothing written.
    const refused = await invoke(session.driver, 'save_downloaded_file', {
      fileName: 'bad.pdf',
      bytes: [1, 256],
      downloadDir: folder,
    });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^invalid args `bytes` for command `save_downloaded_file`/);
    assert.equal(fs.existsSync(path.join(folder, 'bad.pdf')), false);
  });
});

test('open_path hands the saved file to the desktop opener', async (t) => {
  const bin = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'norvu-opener-'));
  const calls = path.join(bin, 'calls');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${calls}'\n`, { mode: 0o755 });
  try {
    await withSession(
      t,
      async (session) => {
        const folder = path.join(session.root, 'saved');
        const saved = await invoke(session.driver, 'save_downloaded_file', {
          fileName: 'memo.md',
          bytes: [35, 32, 104, 105],
          downloadDir: folder,
        });
        assert.equal(saved.ok, true);
        assert.deepEqual(await invoke(session.driver, 'open_path', { path: saved.value.path }), {
          ok: true,
          value: null,
        });
        assert.equal(fs.readFileSync(calls, 'utf8'), `${saved.value.path}\n`);

        // No file manager on this bus: revealing opens the folder instead.
        assert.deepEqual(await invoke(session.driver, 'reveal_path', { path: saved.value.path }), {
          ok: true,
          value: null,
        });
        await waitFor(() => fs.readFileSync(calls, 'utf8').endsWith(`${folder}\n`), { what: 'the folder opened' });
      },
      { env: { PATH: `${bin}:${process.env.PATH}` } },
    );
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
});

// The window answers within about 100 ms while other programs run (8 to
// 40 ms measured here); a wait for the opener held it 10 s or more. The
// bound leaves room for a machine busy with other work (up to 142 ms seen
// on two shared cores).
const answerBound = 500;

// Where xdg-open does not know the desktop (a plain window manager) it runs
// the viewer in the foreground and returns only when the file is closed;
// this stand-in takes 10 s, then records what it opened and ends: well for
// the file, unsuccessfully for its folder. Both requests are made at once,
// with bridge round trips going on meanwhile: the window answers them while
// the opener runs, and each request answers when its opener has ended.
test('a slow desktop opener holds neither the window nor the answers of open_path and reveal_path', async (t) => {
  const bin = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'norvu-slow-opener-'));
  const calls = path.join(bin, 'calls');
  fs.writeFileSync(
    path.join(bin, 'xdg-open'),
    `#!/bin/sh\nsleep 10\nprintf '%s\\n' "$@" >> '${calls}'\ncase "$1" in *.md) exit 0;; *) exit 3;; esac\n`,
    { mode: 0o755 },
  );
  try {
    await withSession(
      t,
      async (session) => {
        const { driver } = session;
        const folder = path.join(session.root, 'saved');
        const saved = await invoke(driver, 'save_downloaded_file', { fileName: 'memo.md', bytes: [35], downloadDir: folder });
        assert.equal(saved.ok, true);
        await driver.manage().setTimeouts({ script: 60000 });
        const seen = await driver.executeAsyncScript(
          `const [path, done] = arguments;
           const ipc = window.__NORVU_IPC__;
           ${heartbeat}
           const settle = (call) => call.then((value) => ({ ok: true, value: value ?? null }),
                                              (error) => ({ ok: false, error: error instanceof Error ? String(error) : error }));
           Promise.all([settle(ipc.invoke('open_path', { path })), settle(ipc.invoke('reveal_path', { path }))])
             .then(async ([opened, revealed]) => {
               // The round trip under way counts too.
               beat.running = false;
               await beating;
               done({ opened, revealed, beat });
             });`,
          saved.value.path,
        );
        fs.writeFileSync(session.artifact('slow-opener.json'), JSON.stringify(seen, null, 2));
        t.diagnostic(`longest get_app_version round trip while the opener ran: ${seen.beat.longest.toFixed(1)} ms of ${seen.beat.beats}`);
        assert.deepEqual(seen.opened, { ok: true, value: null });
        assert.deepEqual(seen.revealed, { ok: false, error: '打开所在文件夹失败' });
        // Each opener had ended, its last act done, before its request answered.
        assert.deepEqual(fs.readFileSync(calls, 'utf8').split('\n').filter(Boolean).sort(), [folder, saved.value.path].sort());
        assert.ok(seen.beat.beats > 20, `${seen.beat.beats} round trips in 10 s`);
        assert.ok(seen.beat.longest < answerBound, `the window kept the page waiting ${seen.beat.longest} ms`);
      },
      { env: { PATH: `${bin}:${process.env.PATH}` } },
    );
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
});
