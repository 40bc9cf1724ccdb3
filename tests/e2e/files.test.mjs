// Saving a downloaded document from the page, and opening it.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { invoke, waitFor, withSession } from './lib/index.mjs';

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
