// Byte arrays from the page travel as bytes: a Uint8Array passed to invoke
// reaches the command whole, and is judged as the equal JSON array would be.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { withSession } from './lib/index.mjs';

const size = 20 * 1024 * 1024;
// Made the same way in the page (from this source) and here; every value
// 0..255 occurs.
function pattern(size) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
  return bytes;
}

// Runs invoke in the page with the arguments `argsSource` builds from `bytes`.
function invokeInPage(driver, cmd, argsSource, folder) {
  return driver.executeAsyncScript(
    `const [cmd, size, folder, done] = arguments;
     const bytes = (${pattern})(size);
     const args = (${argsSource})(bytes, folder);
     window.__NORVU_IPC__.invoke(cmd, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: error instanceof Error ? String(error) : error }));`,
    cmd,
    size,
    folder,
  );
}

test('a page saves 20 MB from a Uint8Array and the file holds exactly those bytes', async (t) => {
  await withSession(t, async (session) => {
    await session.driver.manage().setTimeouts({ script: 120000 });
    const folder = path.join(session.root, 'saved');
    const saved = await invokeInPage(
      session.driver,
      'save_downloaded_file',
      '(bytes, folder) => ({ fileName: "大文件.pdf", bytes, downloadDir: folder })',
      folder,
    );
    assert.deepEqual(saved, { ok: true, value: { fileName: '大文件.pdf', path: path.join(folder, '大文件.pdf') } });
    const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
    assert.equal(digest(fs.readFileSync(saved.value.path)), digest(pattern(size)));

    // The same bytes as an ArrayBuffer, with a required argument missing:
    // refused as the JSON array would be, nothing written.
    const refused = await invokeInPage(
      session.driver,
      'save_downloaded_file',
      '(bytes, folder) => ({ bytes: bytes.buffer, downloadDir: folder })',
      folder,
    );
    assert.deepEqual(refused, {
      ok: false,
      error:
        'invalid args `fileName` for command `save_downloaded_file`: command save_downloaded_file missing required key fileName',
    });
    assert.deepEqual(fs.readdirSync(folder), ['大文件.pdf']);
  });
});
