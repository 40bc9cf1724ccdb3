// Self-update against a stand-in update server. The program runs from a
// copy of its tree (an install replaces that tree), inside a mount namespace
// where the stand-in's throwaway CA is part of the system bundle, with its
// requests sent to the stand-in by a CONNECT proxy: the release endpoint
// host is used as it is. The test build trusts the key in tests/e2e/keys.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import * as http from 'selenium-webdriver/http/index.js';
import { By } from 'selenium-webdriver';
import { binaryPath, freePort, invoke, screenshot, Session, waitFor, withDeadline } from './lib/index.mjs';
import { startUpdateServer } from './servers/update-server.mjs';

const endpoint = '/api/desktop/update/linux/x86_64/1.0.4';

// A session whose program is `exe`, started through `launcher`.
class TreeSession extends Session {
  constructor(name, exe, launcher) {
    super(name);
    this.treeExe = exe;
    this.launcher = launcher;
  }
  get exe() {
    return this.treeExe;
  }
  async start({ env = {} } = {}) {
    Object.assign(this.env, env);
    this.logFd = fs.openSync(this.programLog, 'w');
    const port = await freePort();
    this.driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: this.env,
      stdio: ['ignore', this.logFd, this.logFd],
    });
    const url = `http://127.0.0.1:${port}`;
    await waitFor(async () => (await (await fetch(`${url}/status`)).json()).value?.ready === true, {
      timeout: 10000,
      what: 'WebKitWebDriver',
    });
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': { binary: this.launcher, args: ['--automation'] },
    });
    this.driver = WebDriver.createSession(new http.Executor(new http.HttpClient(url)), capabilities);
    await withDeadline(this.driver.getSession(), 30000, 'creating the WebDriver session');
    await this.driver.manage().setTimeouts({ script: 60000 });
    await waitFor(
      () => this.driver.executeScript('return typeof window.__NORVU_IPC__ === "object"'),
      { timeout: 15000, what: 'the bridge' },
    );
    return this;
  }
}

// The program's tree as the build lays it out: the files its manifest names
// (those the build made) and the manifest itself, copied into `tree`.
function copyProgramTree(tree) {
  const built = path.dirname(fs.realpathSync(binaryPath));
  const manifest = fs.readFileSync(path.join(built, 'norvu.manifest'), 'utf8');
  fs.mkdirSync(tree, { recursive: true });
  fs.copyFileSync(path.join(built, 'norvu.manifest'), path.join(tree, 'norvu.manifest'));
  for (const name of manifest.split('\n').slice(1).filter(Boolean)) {
    const from = path.join(built, name);
    if (name.endsWith('/')) fs.mkdirSync(path.join(tree, name), { recursive: true });
    else if (fs.existsSync(from)) fs.copyFileSync(from, path.join(tree, name));
  }
  fs.chmodSync(path.join(tree, 'NV畅格'), 0o755);
}

// `folder`: where the program is copied, under the test's own folder.
async function withUpdateSession(t, body, { folder = 'opt/norvu' } = {}) {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'norvu-update-e2e-'));
  const tree = path.join(work, folder);
  copyProgramTree(tree);
  const exe = path.join(tree, 'NV畅格');
  const launcher = path.join(work, 'launch');
  fs.writeFileSync(
    launcher,
    `#!/bin/sh\nexec unshare --mount sh -c 'mount --bind "$NORVU_E2E_CA_BUNDLE" /etc/ssl/certs/ca-certificates.crt && exec "$0" "$@"' '${exe}' "$@"\n`,
    { mode: 0o755 },
  );
  const certs = path.join(work, 'certs');
  fs.mkdirSync(certs);
  const server = await startUpdateServer(certs, ['www.norvu.cn']);
  const session = new TreeSession(t.name, exe, launcher);
  try {
    await body({ session, server, work, tree, exe, start: () =>
      session.start({
        env: {
          https_proxy: server.proxyUrl,
          HTTPS_PROXY: server.proxyUrl,
          no_proxy: '127.0.0.1,localhost',
          NORVU_E2E_CA_BUNDLE: server.caBundle,
        },
      }) });
  } finally {
    await session.stop();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// A package of a "newer program": a tree whose executable is a script.
function makePackage(work) {
  const next = path.join(work, 'next');
  fs.mkdirSync(next);
  fs.writeFileSync(path.join(next, 'NV畅格'), '#!/bin/sh\necho 1.0.5\n', { mode: 0o755 });
  fs.writeFileSync(path.join(next, 'norvu.manifest'), 'norvu-files 1\nNV畅格\n');
  const pkg = path.join(work, 'pkg.tar.gz');
  execFileSync('tar', ['-czf', pkg, '-C', next, '.']);
  return pkg;
}

function signWithThrowawayKey(work, file) {
  const pub = path.join(work, 'k.pub');
  const sec = path.join(work, 'k.sec');
  execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', sec], { stdio: 'ignore' });
  execFileSync('minisign', ['-S', '-s', sec, '-m', file, '-x', `${file}.minisig`, '-t', 'norvu 1.0.5'], {
    stdio: 'ignore',
  });
  return Buffer.from(fs.readFileSync(`${file}.minisig`)).toString('base64');
}

test('an update found at launch is announced to the log and answered by get_pending_update', async (t) => {
  await withUpdateSession(t, async ({ session, server, work, start }) => {
    const pkg = makePackage(work);
    server.route(
      endpoint,
      200,
      JSON.stringify({ version: '1.0.5', notes: '修复', url: 'https://www.norvu.cn/dl/pkg.tar.gz', signature: signWithThrowawayKey(work, pkg) }),
      'application/json',
    );
    await start();
    await waitFor(() => session.readProgramLog().includes('[updater] 发现新版本: v1.0.5，等待用户确认安装'), {
      what: 'the found line',
    });
    assert.deepEqual(await invoke(session.driver, 'get_pending_update'), { ok: true, value: '1.0.5' });
    assert.equal(server.requests[0].host, 'www.norvu.cn');
  });
});

test('a tampered package, or one signed with another key, leaves the installed program as it was', async (t) => {
  await withUpdateSession(t, async ({ session, server, work, tree, exe, start }) => {
    const pkg = makePackage(work);
    const bytes = fs.readFileSync(pkg);
    bytes[bytes.length >> 1] ^= 0x40;
    server.route('/dl/tampered.tar.gz', 200, bytes);
    server.route('/dl/pkg.tar.gz', 200, fs.readFileSync(pkg));
    const offer = (file, signature) =>
      server.route(endpoint, 200, JSON.stringify({ version: '1.0.5', url: `https://www.norvu.cn/dl/${file}`, signature }), 'application/json');
    offer('tampered.tar.gz', signWithTestKey(pkg));
    await start();
    const before = fs.readFileSync(exe);
    for (const [file, signature, error] of [
      ['tampered.tar.gz', signWithTestKey(pkg), '更新包签名校验失败'],
      ['pkg.tar.gz', signWithThrowawayKey(work, pkg), '签名所用的密钥与更新公钥不符'],
    ]) {
      offer(file, signature);
      assert.deepEqual(await invoke(session.driver, 'install_update'), { ok: false, error });
      assert.ok(fs.readFileSync(exe).equals(before), 'the program tree is untouched');
      assert.deepEqual(fs.readdirSync(path.dirname(tree)), ['norvu'], 'nothing left beside it');
    }
    assert.ok(server.requests.some((r) => r.path === '/dl/tampered.tar.gz' && r.accept === 'application/octet-stream'));
    // Still running, still answering.
    assert.deepEqual(await invoke(session.driver, 'get_pending_update'), { ok: true, value: '1.0.5' });
  });
});

// Signed with the test build's own update key (tests/e2e/keys).
function signWithTestKey(file) {
  const key = path.join(path.dirname(new URL(import.meta.url).pathname), 'keys', 'update-test.key');
  execFileSync('minisign', ['-S', '-s', key, '-m', file, '-x', `${file}.minisig`, '-t', 'norvu 1.0.5'], {
    stdio: 'ignore',
  });
  return Buffer.from(fs.readFileSync(`${file}.minisig`)).toString('base64');
}

test('a correctly signed package, trickling in over a slow link, replaces the tree and the restarted program is the new version', async (t) => {
  await withUpdateSession(t, async ({ session, server, work, tree, start }) => {
    const mark = path.join(work, 'restarted');
    const next = path.join(work, 'next');
    fs.mkdirSync(path.join(next, 'lib'), { recursive: true });
    // The "new version" reports itself and how it was started.
    fs.writeFileSync(path.join(next, 'NV畅格'), `#!/bin/sh\necho "1.0.5 $*" > '${mark}'\nexec sleep 60\n`, {
      mode: 0o755,
    });
    fs.writeFileSync(path.join(next, 'lib', 'data.txt'), 'new');
    // 64 KiB that do not compress, sent at 32 KiB/s: the package arrives
    // piece by piece over two seconds.
    const noise = randomBytes(64 * 1024);
    fs.writeFileSync(path.join(next, 'lib', 'noise.bin'), noise);
    fs.writeFileSync(path.join(next, 'norvu.manifest'), 'norvu-files 1\nNV畅格\nlib/\nlib/data.txt\nlib/noise.bin\n');
    const pkg = path.join(work, 'pkg.tar.gz');
    execFileSync('tar', ['-czf', pkg, '-C', next, '.']);
    server.route('/dl/pkg.tar.gz', 200, fs.readFileSync(pkg), undefined, { pace: 32 * 1024 });
    server.route(
      endpoint,
      200,
      JSON.stringify({ version: '1.0.5', url: 'https://www.norvu.cn/dl/pkg.tar.gz', signature: signWithTestKey(pkg) }),
      'application/json',
    );
    await start();
    // A successful install never answers: the program restarts instead.
    invoke(session.driver, 'install_update').catch(() => {});
    await waitFor(() => fs.existsSync(mark) && fs.readFileSync(mark, 'utf8').startsWith('1.0.5'), {
      what: 'the restarted program',
      timeout: 30000,
    });
    assert.match(fs.readFileSync(mark, 'utf8'), /^1\.0\.5 .*--automation/);
    assert.equal(fs.readFileSync(path.join(tree, 'lib', 'data.txt'), 'utf8'), 'new');
    assert.ok(fs.readFileSync(path.join(tree, 'lib', 'noise.bin')).equals(noise));
    assert.deepEqual(fs.readdirSync(path.dirname(tree)), ['norvu']);
    const log = session.readProgramLog();
    assert.match(log, /\[updater\] 用户确认安装新版本: v1\.0\.5/);
    assert.match(log, /\[updater\] 新版本 v1\.0\.5 已安装，准备重启/);
  });
});

test('an update server answering garbage, or a package cut short, installs nothing and says why', async (t) => {
  await withUpdateSession(t, async ({ session, server, work, tree, exe, start }) => {
    const pkg = makePackage(work);
    const whole = fs.readFileSync(pkg);
    // Cut short, then signed as it is: only unpacking can tell.
    const cut = path.join(work, 'cut.tar.gz');
    fs.writeFileSync(cut, whole.subarray(0, whole.length >> 1));
    server.route('/dl/pkg.tar.gz', 200, whole, undefined, { cutAfter: whole.length >> 1 });
    server.route('/dl/cut.tar.gz', 200, fs.readFileSync(cut));
    const html = '<html><body>502 Bad Gateway</body></html>';
    server.route(endpoint, 200, html, 'text/html');
    await start();
    await waitFor(() => session.readProgramLog().includes('[updater] 检查更新失败（端点未配置或网络错误）: 更新服务器的应答不是 JSON 对象'), {
      what: 'the failed check at launch',
    });
    assert.deepEqual(await invoke(session.driver, 'get_pending_update'), { ok: true, value: null });
    const offer = (file, signature) =>
      JSON.stringify({ version: '1.0.5', url: `https://www.norvu.cn/dl/${file}`, signature });
    const before = fs.readFileSync(exe);
    for (const [what, answer, error] of [
      ['an HTML page', html, /^更新服务器的应答不是 JSON 对象$/],
      ['random bytes', randomBytes(512), /^更新服务器的应答不是 JSON 对象$/],
      ['an answer without a package', JSON.stringify({ version: '1.0.5', signature: 'c2ln' }), /^更新服务器的应答缺少 url$/],
      ['a download cut off midway', offer('pkg.tar.gz', signWithTestKey(pkg)), /^下载更新包失败: /],
      ['a signed package cut short', offer('cut.tar.gz', signWithTestKey(cut)), /^解压更新包失败: /],
    ]) {
      server.route(endpoint, 200, answer, 'application/json');
      const result = await invoke(session.driver, 'install_update');
      assert.equal(result.ok, false, what);
      assert.match(result.error, error, what);
      assert.ok(fs.readFileSync(exe).equals(before), `${what}: the program tree is untouched`);
      assert.deepEqual(fs.readdirSync(path.dirname(tree)), ['norvu'], `${what}: nothing left beside it`);
    }
    assert.ok(server.requests.some((r) => r.path === '/dl/cut.tar.gz'), 'the cut package was fetched');
  });
});

// Every entry under `root`, links not followed: kind, mode and a hash of
// its bytes, or where a link points.
function snapshot(root) {
  const entries = {};
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const file = path.join(dir, name);
      const key = path.relative(root, file);
      const info = fs.lstatSync(file);
      if (info.isSymbolicLink()) entries[key] = `link ${fs.readlinkSync(file)}`;
      else if (info.isDirectory()) {
        entries[key] = `folder ${info.mode}`;
        walk(file);
      } else entries[key] = `file ${info.mode} ${createHash('sha256').update(fs.readFileSync(file)).digest('hex')}`;
    }
  };
  walk(root);
  return entries;
}

test('the program copied into a folder beside other files refuses the update and leaves every file as it was', async (t) => {
  await withUpdateSession(
    t,
    async ({ session, server, work, tree, start }) => {
      // A bin folder of a person's own: notes, a script, another program, a
      // dotfile, a link and a folder of files, beside the program and its manifest.
      fs.writeFileSync(path.join(tree, 'notes.txt'), '周一交报告\n');
      fs.writeFileSync(path.join(tree, 'backup.sh'), '#!/bin/sh\nrsync -a ~/docs /media/backup\n', { mode: 0o755 });
      fs.copyFileSync('/bin/true', path.join(tree, 'other-tool'));
      fs.writeFileSync(path.join(tree, '.profile'), 'export EDITOR=vi\n');
      fs.symlinkSync('backup.sh', path.join(tree, 'backup'));
      fs.mkdirSync(path.join(tree, 'tools', 'lib'), { recursive: true });
      fs.writeFileSync(path.join(tree, 'tools', 'run.py'), 'print("hi")\n');
      fs.writeFileSync(path.join(tree, 'tools', 'lib', 'data.bin'), randomBytes(4096));
      const pkg = makePackage(work);
      server.route('/dl/pkg.tar.gz', 200, fs.readFileSync(pkg));
      server.route(
        endpoint,
        200,
        JSON.stringify({ version: '1.0.5', url: 'https://www.norvu.cn/dl/pkg.tar.gz', signature: signWithTestKey(pkg) }),
        'application/json',
      );
      const before = snapshot(tree);
      await start();
      const { driver } = session;
      // The person clicks the update the panel offers, and sees it fail as any failed update does.
      await waitFor(() => driver.executeScript('return document.querySelector(".update-pill") !== null'), {
        what: 'the offered update',
      });
      await driver.findElement(By.css('.update-pill')).click();
      const failure = await waitFor(
        async () =>
          fs.existsSync(path.join(tree, 'notes.txt'))
            ? driver.executeScript('return document.querySelector(".convert-actions__update-error")?.textContent ?? null')
            : 'installed over the folder',
        { what: "the page's failure text" },
      );
      assert.deepEqual(snapshot(tree), before, 'every file as it was');
      assert.equal(failure, '更新下载失败，请稍后重试');
      await screenshot(driver, session.artifact('refused-update.png'));
      assert.deepEqual(fs.readdirSync(path.dirname(tree)), ['bin'], 'nothing left beside it');
      // The command says why; the package was never fetched.
      const result = await invoke(driver, 'install_update');
      assert.equal(result.ok, false);
      assert.match(result.error, /^程序所在的目录 .*\/home\/bin 不是本程序专用的目录（.*不在文件清单中），/);
      assert.deepEqual(snapshot(tree), before, 'every file as it was');
      assert.ok(!server.requests.some((r) => r.path.startsWith('/dl/')), 'the package is not downloaded');
    },
    { folder: 'home/bin' },
  );
});
