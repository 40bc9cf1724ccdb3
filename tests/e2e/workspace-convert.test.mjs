// The conversion road from a real page against the stand-in product server:
// the conversion request, the produced file downloaded through the native
// HTTP service (scope-checked) and saved by save_downloaded_file from a
// Uint8Array, as the page's conversion hook does it.
// Needs the hermetic network: tests/e2e/network/hermetic.sh npm run test:e2e -- tests/e2e/workspace-convert.test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { defaultFileSize, producedBytes } from './servers/product/workspace.mjs';
import { workspaceModules } from './workspace/bundle.mjs';
import {
  collectEvents,
  copyText,
  invoke,
  readEvents,
  resetServer,
  serverRequests,
  setSwitches,
  waitFor,
  switchToReminder,
  withSession,
  needsStandIn as skip,
} from './lib/index.mjs';

const EXTENSIONS = { word: 'docx', pdf: 'pdf', excel: 'xlsx', image: 'png', md: 'md' };
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// One conversion in the page: POST the answer, GET the produced file without
// any header, save its bytes under the URL's last path piece. Each step's
// failure is reported with the step's name.
function convertInPage(driver, format, folder, answer = '# 标题\n- 一项') {
  return driver.executeAsyncScript(
    `const [format, folder, answer, done] = arguments;
     const ipc = window.__NORVU_IPC__;
     const b64 = (text) => { const s = atob(text); const out = new Uint8Array(s.length);
                             for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i); return out; };
     async function get(url, init) {
       // Read whole into the page, so past the default body limit for the 50 MB file.
       const rid = await ipc.invoke('http.fetch', { url, method: init.method, headers: init.headers, ...(init.body ? { body: init.body } : {}), maxBodyBytes: 64 * 1024 * 1024 });
       const meta = await ipc.invoke('http.fetch_send', { rid });
       return { status: meta.status, bytes: b64(await ipc.invoke('http.fetch_read_body', { rid })) };
     }
     (async () => {
       let step = 'request';
       try {
         const reply = await get('https://www.norvu.cn/v11/convert-to-' + format, {
           method: 'POST', headers: [['Content-Type', 'application/json'], ['Authorization', 'Bearer e2e-token']],
           body: JSON.stringify({ answer, channel: 'desktop' }) });
         const envelope = JSON.parse(new TextDecoder().decode(reply.bytes));
         if (!envelope.success || !envelope.data || !envelope.data.url) return done({ ok: false, step, envelope });
         const url = envelope.data.url;
         step = 'download';
         const file = await get(url, { method: 'GET', headers: [] });
         if (file.status < 200 || file.status > 299) return done({ ok: false, step, status: file.status, url });
         step = 'save';
         const pieces = new URL(url).pathname.split('/').filter(Boolean);
         const fileName = decodeURIComponent(pieces[pieces.length - 1]);
         const saved = await ipc.invoke('save_downloaded_file', { fileName, bytes: file.bytes, downloadDir: folder });
         done({ ok: true, url, saved, length: file.bytes.length });
       } catch (error) {
         done({ ok: false, step, error: error instanceof Error ? String(error) : error });
       }
     })();`,
    format,
    folder,
    answer,
  );
}

test('each of the five formats converts, downloads and saves the server bytes under its name; again gives "name (1)"', { skip }, async (t) => {
  await resetServer();
  await withSession(t, async (session) => {
    const folder = path.join(session.root, 'saved', '文档');
    for (const [format, ext] of Object.entries(EXTENSIONS)) {
      const outcome = await convertInPage(session.driver, format, folder);
      assert.equal(outcome.ok, true, JSON.stringify(outcome));
      assert.deepEqual(outcome.saved, { fileName: `报告.${ext}`, path: path.join(folder, `报告.${ext}`) });
      const expected = producedBytes(defaultFileSize(format));
      assert.equal(sha256(fs.readFileSync(outcome.saved.path)), sha256(expected), `${format}: the server's bytes`);
    }
    const again = await convertInPage(session.driver, 'word', folder);
    assert.deepEqual(again.saved, { fileName: '报告 (1).docx', path: path.join(folder, '报告 (1).docx') });
    assert.equal(fs.readdirSync(folder).length, 6, 'one file per conversion');

    const requests = await serverRequests();
    const conversions = requests.filter((r) => r.path.startsWith('/v11/convert-to-'));
    assert.deepEqual(conversions.map((r) => r.path), [...Object.keys(EXTENSIONS), 'word'].map((f) => `/v11/convert-to-${f}`));
    assert.equal(conversions[0].body, JSON.stringify({ answer: '# 标题\n- 一项', channel: 'desktop' }));
    const downloads = requests.filter((r) => r.path.startsWith('/produced/'));
    assert.equal(downloads.length, 6);
    assert.ok(downloads.every((r) => r.host === 'files.norvu.cn' && r.headers.authorization === undefined));
  });
});

test('produced files of 0 bytes and of 50 MB, on either file host, arrive whole', { skip }, async (t) => {
  await resetServer();
  await withSession(t, async (session) => {
    await session.driver.manage().setTimeouts({ script: 180000 });
    const folder = path.join(session.root, 'saved');
    for (const [host, size] of [['oss.norvu.cn', 0], ['files.norvu.cn', 50 * 1024 * 1024]]) {
      await setSwitches({ fileHost: host, fileSize: size });
      const outcome = await convertInPage(session.driver, 'pdf', folder);
      assert.equal(outcome.ok, true, JSON.stringify(outcome));
      const written = fs.readFileSync(outcome.saved.path);
      assert.equal(written.length, size);
      assert.equal(sha256(written), sha256(producedBytes(size)));
      fs.rmSync(outcome.saved.path);
    }
  });
});

test('a produced file outside the permitted scope or not served is a failed download and saves nothing', { skip }, async (t) => {
  await resetServer();
  await withSession(t, async (session) => {
    const folder = path.join(session.root, 'saved');
    await setSwitches({ fileHost: 'example.com' });
    const outside = await convertInPage(session.driver, 'word', folder);
    assert.equal(outside.ok, false);
    assert.equal(outside.step, 'download');
    assert.match(String(outside.error), /^url not allowed on the configured scope: https:\/\/example\.com\//);

    await setSwitches({ fileHost: 'files.norvu.cn', fileStatus: 404 });
    const missing = await convertInPage(session.driver, 'word', folder);
    assert.deepEqual([missing.ok, missing.step, missing.status], [false, 'download', 404]);
    assert.equal(fs.existsSync(folder), false);
    const requests = await serverRequests();
    assert.equal(requests.filter((r) => r.host === 'example.com').length, 0, 'the refused host was never reached');
  });
});

test('the quota answer and the server failures reach the page as the stand-in sends them', { skip }, async (t) => {
  await resetServer();
  await withSession(t, async (session) => {
    const folder = path.join(session.root, 'saved');
    await setSwitches({ convert: 'quota' });
    const quota = await convertInPage(session.driver, 'excel', folder);
    assert.deepEqual(quota.envelope, { success: false, code: 4003, message: '转换额度已用完', data: null });
    await setSwitches({ convert: 'malformedJson' });
    const malformed = await convertInPage(session.driver, 'excel', folder);
    assert.equal(malformed.step, 'request');
    assert.match(String(malformed.error), /JSON/);
    assert.equal(fs.existsSync(folder), false);
  });
});

// The page's own workspace modules, loaded into the real web view.
let modules = null;
async function loadModules(driver) {
  modules ??= await workspaceModules();
  await driver.executeScript(modules);
}

function callModule(driver, name, ...args) {
  return driver.executeAsyncScript(
    `const [name, args, done] = [arguments[0], [...arguments].slice(1, -1), arguments[arguments.length - 1]];
     Promise.resolve(window.__norvuWorkspace[name](...args)).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, error: String(error) }));`,
    name,
    ...args,
  );
}

test("the page's own conversion road: the stored folder, the default folder, a hostile server name, a host outside the scope", { skip }, async (t) => {
  await resetServer();
  // The default folder of a session of its own, never the real ~/Downloads.
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-downloads-'));
  t.after(() => fs.rmSync(downloads, { recursive: true, force: true }));
  await withSession(t, async (session) => {
    await loadModules(session.driver);
    const stored = path.join(session.root, 'stored');
    for (const [cmd, args] of [
      ['store.load', { path: 'settings.json' }],
      ['store.set', { path: 'settings.json', key: 'downloadDir', value: stored }],
      ['store.save', { path: 'settings.json' }],
    ]) {
      assert.equal((await invoke(session.driver, cmd, args)).ok, true, cmd);
    }
    const intoStored = (await callModule(session.driver, 'convertOnce', 'excel')).value;
    assert.deepEqual(intoStored.saved, { fileName: '报告.xlsx', path: path.join(stored, '报告.xlsx') });
    assert.ok(fs.readFileSync(intoStored.saved.path).equals(producedBytes(defaultFileSize('excel'))));

    assert.equal((await invoke(session.driver, 'get_default_download_dir')).value, downloads);
    const intoDefault = (await callModule(session.driver, 'convertOnce', 'image', null)).value;
    assert.equal(intoDefault.saved.path, path.join(downloads, '报告.png'));

    const chosen = path.join(session.root, 'chosen');
    await setSwitches({ fileName: '..%2F..%2Fevil%00%0A.pdf' });
    const hostile = (await callModule(session.driver, 'convertOnce', 'pdf', chosen)).value;
    assert.deepEqual(hostile.saved, { fileName: '..-..-evil- .pdf', path: path.join(chosen, '..-..-evil- .pdf') });
    assert.deepEqual(fs.readdirSync(chosen), ['..-..-evil- .pdf']);

    await setSwitches({ fileName: null, fileHost: 'example.com' });
    const outside = (await callModule(session.driver, 'convertOnce', 'md', chosen)).value;
    assert.equal(outside.ok, false);
    assert.equal(outside.step, 'download');
    assert.match(outside.error, /url not allowed on the configured scope/);
    assert.deepEqual(fs.readdirSync(chosen), ['..-..-evil- .pdf']);
  }, { env: { XDG_DOWNLOAD_DIR: downloads } });
});

test("the page's conversion road writes the download natively: byte-exact; a cut download, an HTTP error, another window's, an unknown or a used body save nothing", { skip }, async (t) => {
  await copyText('开始');
  await resetServer();
  await withSession(t, async (session) => {
    const { driver } = session;
    await driver.manage().setTimeouts({ script: 120000 });
    await loadModules(driver);
    const folder = path.join(session.root, 'saved');
    const size = 20 * 1024 * 1024;
    await setSwitches({ fileSize: size });
    const whole = await callModule(driver, 'convertOnce', 'pdf', folder);
    assert.equal(whole.value.ok, true, JSON.stringify(whole));
    assert.equal(sha256(fs.readFileSync(whole.value.saved.path)), sha256(producedBytes(size)));

    await setSwitches({ fileSize: 4 * 1024 * 1024, fileCut: 1024 * 1024 });
    const cut = await callModule(driver, 'convertOnce', 'pdf', folder);
    assert.equal(cut.value.ok, false);
    assert.match(cut.value.error, /^error sending request: /);
    assert.deepEqual(fs.readdirSync(folder), ['报告.pdf'], 'nothing left of the cut download');

    // The same road taken by hand: a body fetched and answered in this window, saved by its id.
    await setSwitches({ fileSize: 5000, fileCut: null });
    const fetched = async (url) => {
      const rid = (await invoke(driver, 'http.fetch', { url })).value;
      assert.equal((await invoke(driver, 'http.fetch_send', { rid })).ok, true);
      return rid;
    };
    const save = (rid) => invoke(driver, 'http.fetch_save_body', { fileName: 'x.docx', rid, downloadDir: folder });
    const url = 'https://files.norvu.cn/produced/word/x.docx?size=5000';
    await setSwitches({ fileStatus: 404 });
    const missing = await fetched(url);
    assert.deepEqual(await save(missing), { ok: false, error: 'download failed with status 404' });
    await setSwitches({ fileStatus: 200 });
    assert.deepEqual(await save(987654), { ok: false, error: 'no unread response body 987654' });
    assert.deepEqual(fs.readdirSync(folder), ['报告.pdf']);

    const panel = await driver.getWindowHandle();
    const mine = await fetched(url);
    await copyText('# 回答\n\n- 第一点\n- 第二点\n');
    await switchToReminder(driver, panel);
    assert.deepEqual(await save(mine), { ok: false, error: `no unread response body ${mine}` }, 'another window');
    await driver.switchTo().window(panel);
    const saved = await save(mine);
    assert.deepEqual(saved, { ok: true, value: { fileName: 'x.docx', path: path.join(folder, 'x.docx') } });
    assert.ok(fs.readFileSync(saved.value.path).equals(producedBytes(5000)));
    assert.deepEqual(await save(mine), { ok: false, error: `no unread response body ${mine}` }, 'used');
    assert.deepEqual(fs.readdirSync(folder).sort(), ['x.docx', '报告.pdf']);
  });
});

test("the server's share-platform list reaches the native link detection and the cache", { skip }, async (t) => {
  await copyText('开始');
  await resetServer();
  await withSession(t, async (session) => {
    await loadModules(session.driver);
    await collectEvents(session.driver, 'clipboard-detected');
    // Not a share host yet: nothing is detected (two polls and a little). The
    // panel has loaded the server's list at start, so the host comes with a
    // later list.
    await copyText('看这个 https://share.example-ai.cn/s/1 吧');
    await new Promise((resolve) => setTimeout(resolve, 1300));
    assert.deepEqual(await readEvents(session.driver, 'clipboard-detected'), []);
    await setSwitches({ sharePlatforms: 'extra' });

    assert.equal((await callModule(session.driver, 'refreshSharePlatforms')).ok, true);
    const row = (await callModule(session.driver, 'findPlatformByHost', 'share.example-ai.cn')).value;
    assert.deepEqual(row, { host: 'share.example-ai.cn', platform: 'exampleai', name: '示例AI' });
    await copyText('再看 https://share.example-ai.cn/s/2。');
    const events = await waitFor(async () => {
      const seen = await readEvents(session.driver, 'clipboard-detected');
      return seen?.length ? seen : null;
    }, { what: 'clipboard-detected for the added host' });
    assert.equal(events[0].kind, 'link');
    const link = (await callModule(session.driver, 'extractShareLink', events[0].content)).value;
    assert.equal(link, 'https://share.example-ai.cn/s/2');

    const cached = await invoke(session.driver, 'store.get', { path: 'share-platforms.json', key: 'platforms' });
    const hosts = cached.value[0].map((r) => r.host);
    assert.equal(hosts.length, 17);
    assert.equal(hosts.at(-1), 'share.example-ai.cn');
    const requests = await serverRequests();
    const list = requests.find((r) => r.path === '/v11/public/share-platforms');
    assert.equal(list.headers.authorization, undefined);
  });
});

test('a share link parsed against the stand-in offers its three answer modes with their texts', { skip }, async (t) => {
  await resetServer();
  await withSession(t, async (session) => {
    await loadModules(session.driver);
    const link = 'https://chat.deepseek.com/share/e2e';
    const parsed = (await callModule(session.driver, 'parseLink', link)).value;
    assert.deepEqual(parsed.modes, ['assistantOnly', 'fullConversation', 'withCot']);
    assert.deepEqual(parsed.texts, [
      '一种**轻量**标记语言。\n\n---\n\n# 标题\n- 列表',
      '### 我：\n\n什么是 Markdown？\n\n### DeepSeek：\n\n一种**轻量**标记语言。\n\n---\n\n### 我：\n\n举个例子\n\n### DeepSeek：\n\n# 标题\n- 列表',
      '### 我：\n\n什么是 Markdown？\n\n```thinking\n用户想知道定义。\n```\n\n### DeepSeek：\n\n一种**轻量**标记语言。\n\n---\n\n### 我：\n\n举个例子\n\n### DeepSeek：\n\n# 标题\n- 列表',
    ]);
    const [request] = (await serverRequests()).filter((r) => r.path === '/v11/extract-url');
    assert.equal(request.body, JSON.stringify({ url: link }));

    for (const [mode, message] of [['emptyMarkdown', '内容为空'], ['failure', '链接已失效'], ['status500', '解析失败，请稍后重试']]) {
      await setSwitches({ parse: mode });
      assert.deepEqual((await callModule(session.driver, 'parseLink', link)).value, { ok: false, message }, mode);
    }
    await setSwitches({ parse: 'malformedSegments' });
    const malformed = (await callModule(session.driver, 'parseLink', link)).value;
    assert.deepEqual(malformed, { ok: true, modes: ['assistantOnly'], texts: ['仅回答'] });
  });
});

// On screen, in the main panel (the quota overlay, the three modes' texts): panel.test.mjs.
