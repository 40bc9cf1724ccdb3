// Sign-in and account against the stand-in product site: the embedded login
// page at its real address inside the main panel, the window message it
// posts, the session pair in the keychain, and the account overlay's
// profile, lists and download. Needs the hermetic network:
//   tests/e2e/network/hermetic.sh npm run test:e2e -- tests/e2e/account.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { recordFileBytes, recordFileName } from './servers/product/account.mjs';
import {
  collectEvents, invoke, issueSession, readEvents, resetServer, screenshot, secretLookup, serverRequests, setSwitches, waitFor,
  withSession,
  needsStandIn as skip,
} from './lib/index.mjs';

// Until the main panel's header carries its account button, nothing in the
// program opens these overlays: the tests that need it then end as todo.
const noAccountButton = 'the main panel has no account button yet, so nothing in the program opens the overlays';

const site = 'https://www.norvu.cn';
const loginPath = '/user/index/login-panel-simple';
const profile = {
  id: 4242,
  username: 'e2e用户',
  phone: '138****0000',
  avatar: '',
  created_date: '2025-03-08',
  account_view_data: {
    memberType: 'yearly', titleText: '年度会员', subText: '畅享全部格式', dateText: '2027-03-08 到期',
    convertedCount: 128, savedHours: 42,
  },
};

// A reset stand-in with a member's profile; answers the pair a sign-in hands over.
async function freshServer() {
  await resetServer();
  const { token, refreshToken } = await issueSession();
  await setSwitches({ userProfile: profile });
  return { access: token, refresh: refreshToken };
}

// The keychain outlives a session: start every test signed out.
function clearKeychain() {
  for (const account of ['token', 'refresh_token']) {
    try {
      execFileSync('secret-tool', ['clear', 'service', 'com.norvu.desktop', 'account', account]);
    } catch {
      // Nothing stored.
    }
  }
}

const authFile = (session) => path.join(session.env.XDG_DATA_HOME, 'com.norvu.desktop', 'auth.json');
const onDisk = (session) => (fs.existsSync(authFile(session)) ? JSON.parse(fs.readFileSync(authFile(session), 'utf8')) : {});

// Adds a frame of `url` to the panel and records every window message the
// panel receives: its origin, its data and whether it came from that frame.
async function embed(driver, id, url) {
  await driver.executeScript(
    `const [id, url] = arguments;
     window.__seenMessages ??= [];
     if (!window.__recording) {
       window.__recording = true;
       window.addEventListener('message', (e) => window.__seenMessages.push({
         origin: e.origin, data: e.data,
         from: [...document.querySelectorAll('iframe')].find((f) => f.contentWindow === e.source)?.id ?? null,
       }));
     }
     const frame = document.createElement('iframe');
     frame.id = id;
     frame.src = url;
     // On top of the panel (which fills the window), at the size the login
     // overlay gives its frame, so a click lands on it.
     const left = 20 + 400 * document.querySelectorAll('iframe').length;
     frame.style.cssText = 'position: fixed; top: 20px; left: ' + left + 'px; z-index: 2000; width: 380px; height: 420px; border: 0';
     document.body.appendChild(frame);`,
    id, url,
  );
}

async function intoFrame(driver, locator, name) {
  const frame = await waitFor(async () => (await driver.findElements(locator))[0], { what: `the frame ${name}` });
  await driver.switchTo().frame(frame);
  await waitFor(
    () => driver.executeScript('return window.productPage === true && document.readyState === "complete"'),
    { what: `${name} loaded` },
  );
}

const seenMessages = (driver) => driver.executeScript('return window.__seenMessages ?? []');

test('the login page at its address posts its sign-in from the product site and reaches no native command', { skip }, async (t) => {
  const issued = await freshServer();
  clearKeychain();
  await withSession(t, async (session) => {
    const { driver } = session;
    const query = `embed=1&source=desktop&device_id=desktop_e2e`;
    await embed(driver, 'login', `${site}${loginPath}?${query}`);
    await intoFrame(driver, { id: 'login' }, 'the login page');
    assert.deepEqual(await driver.executeScript('return window.pageQuery'), { embed: '1', source: 'desktop', device_id: 'desktop_e2e' });

    // The product page looks for the bridge: neither its global nor its
    // message handler is there, so nothing can be stored.
    const tried = await driver.executeScript(`return {
      ipc: typeof window.__NORVU_IPC__,
      handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norvu),
    };`);
    assert.deepEqual(tried, { ipc: 'undefined', handler: 'undefined' });

    await driver.findElement({ css: 'button[data-type="login_success"]' }).click();
    await driver.switchTo().defaultContent();
    const [message] = await waitFor(async () => {
      const seen = await seenMessages(driver);
      return seen.length ? seen : null;
    }, { what: 'the sign-in message in the panel' });
    assert.deepEqual(message, {
      origin: site,
      from: 'login',
      data: { type: 'login_success', data: { access_token: issued.access, refresh_token: issued.refresh } },
    });

    // The panel's page keeps its own road to the native side and stores the
    // pair as a sign-in does: in the keychain, never in the file.
    const call = (cmd, args) => invoke(driver, cmd, args);
    assert.equal((await call('store.load', { path: 'auth.json' })).ok, true);
    assert.deepEqual(await call('store.get', { path: 'auth.json', key: 'token' }), { ok: true, value: [null, false] });
    await call('store.set', { path: 'auth.json', key: 'token', value: message.data.data.access_token });
    await call('store.set', { path: 'auth.json', key: 'refresh_token', value: message.data.data.refresh_token });
    assert.equal((await call('store.save', { path: 'auth.json' })).ok, true);
    assert.equal(onDisk(session).token, undefined);
    assert.equal(onDisk(session).refresh_token, undefined);
    assert.equal(secretLookup(session, 'token'), issued.access);
    assert.equal(secretLookup(session, 'refresh_token'), issued.refresh);
  });
});

test('a sign-in posted from another host or from a frame inside the page is not from the panel’s frame', { skip }, async (t) => {
  await freshServer();
  clearKeychain();
  await withSession(t, async (session) => {
    const { driver } = session;
    await embed(driver, 'lookalike', `https://example.com${loginPath}?embed=1`);
    await intoFrame(driver, { id: 'lookalike' }, 'the page on another host');
    await driver.findElement({ css: 'button[data-type="login_success"]' }).click();
    await driver.switchTo().defaultContent();

    await embed(driver, 'outer', `${site}${loginPath}?embed=1&nested=1`);
    await intoFrame(driver, { id: 'outer' }, 'the outer page');
    await intoFrame(driver, { id: 'nested' }, 'the nested page');
    await driver.findElement({ css: 'button[data-type="login_success"]' }).click();
    await driver.switchTo().defaultContent();

    const seen = await waitFor(async () => {
      const all = await seenMessages(driver);
      return all.length >= 2 ? all : null;
    }, { what: 'both messages in the panel' });
    assert.deepEqual(seen.map(({ origin, from }) => ({ origin, from })), [
      { origin: 'https://example.com', from: 'lookalike' },
      // The inner page has the site's origin, but is not the frame the panel embedded.
      { origin: site, from: null },
    ]);
  });
});

// ---- Through the panel's own overlays ----

const accountButton = { css: '[title="账户"], [aria-label="账户"]' };

// The panel's account button, or null (and the test marked todo) when the panel has none.
async function accountButtonOf(t, driver) {
  const button = await waitFor(async () => (await driver.findElements(accountButton))[0], {
    timeout: 5000, what: 'the account button',
  }).catch(() => null);
  if (!button) t.todo(noAccountButton);
  return button;
}

async function clickText(driver, css, text) {
  const element = await waitFor(async () => {
    for (const candidate of await driver.findElements({ css })) {
      if ((await candidate.getText()).includes(text)) return candidate;
    }
    return null;
  }, { what: `${css} reading ${text}` });
  await element.click();
}

const textOf = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.innerText ?? null', css);

async function waitText(driver, css, text) {
  return waitFor(async () => ((await textOf(driver, css)) ?? '').includes(text), { what: `${css} showing ${text}` });
}

async function signIn(driver) {
  await (await waitFor(async () => (await driver.findElements(accountButton))[0], { what: 'the account button' })).click();
  await intoFrame(driver, { css: '.overlay-card--login iframe' }, 'the login overlay');
  await driver.findElement({ css: 'button[data-type="login_success"]' }).click();
  await driver.switchTo().defaultContent();
  await waitFor(async () => (await driver.findElements({ css: '.overlay-card--login' })).length === 0, {
    what: 'the login overlay to close',
  });
}

async function openAccount(driver) {
  await (await driver.findElement(accountButton)).click();
  await waitText(driver, '.overlay-card--account', 'e2e用户');
}

test('sign in through the login overlay, edit the profile, the lists, download again, sign out', { skip }, async (t) => {
  const issued = await freshServer();
  clearKeychain();
  await withSession(t, async (session) => {
    const { driver } = session;
    const downloads = path.join(session.root, 'downloads');
    fs.mkdirSync(downloads);
    const call = (cmd, args) => invoke(driver, cmd, args);
    await call('store.load', { path: 'settings.json' });
    await call('store.set', { path: 'settings.json', key: 'downloadDir', value: downloads });
    await call('store.save', { path: 'settings.json' });
    await collectEvents(driver, 'auth-changed');

    const button = await accountButtonOf(t, driver);
    if (!button) return;
    await button.click();
    const loginFrame = await waitFor(async () => (await driver.findElements({ css: '.overlay-card--login iframe' }))[0], {
      what: 'the login overlay',
    });
    const src = new URL(await loginFrame.getAttribute('src'));
    assert.equal(src.origin + src.pathname, site + loginPath);
    assert.deepEqual([...src.searchParams.keys()], ['embed', 'source', 'device_id']);
    assert.match(src.searchParams.get('device_id'), /^desktop_/);
    await driver.switchTo().frame(loginFrame);
    await waitFor(() => driver.executeScript('return window.productPage === true && document.readyState === "complete"'), {
      what: 'the login page',
    });
    await driver.switchTo().defaultContent();
    await screenshot(driver, session.artifact('login-overlay.png'));
    await driver.switchTo().frame(loginFrame);
    await driver.findElement({ css: 'button[data-type="login_success"]' }).click();
    await driver.switchTo().defaultContent();
    await waitFor(async () => (await driver.findElements({ css: '.overlay-card--login' })).length === 0, {
      what: 'the login overlay to close',
    });
    assert.deepEqual(await readEvents(driver, 'auth-changed'), [{ token: issued.access }]);
    assert.equal(secretLookup(session, 'token'), issued.access);
    assert.equal(secretLookup(session, 'refresh_token'), issued.refresh);
    assert.equal(onDisk(session).token, undefined);

    await openAccount(driver);
    await waitText(driver, '.overlay-card--account', '年度会员');
    await screenshot(driver, session.artifact('account-overlay.png'));

    // Rename (typed through the keyboard, so ASCII only).
    await driver.findElement({ css: '[aria-label="修改用户名"]' }).click();
    const input = await driver.findElement({ css: '[aria-label="新用户名"]' });
    // One key sequence at a time: the typed text is lost when sent together with the chord.
    await input.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await input.sendKeys('NewName2026');
    await input.sendKeys(Key.ENTER);
    await waitText(driver, '.account-notice', '用户名已更新');
    await waitText(driver, '.account-profile__name', 'NewName2026');

    // A new avatar through the file chooser.
    const picture = path.join(session.root, 'avatar.png');
    const pictureBytes = Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(2048, 7)]);
    fs.writeFileSync(picture, pictureBytes);
    await driver.executeScript('const i = document.querySelector(\'input[type="file"]\'); i.hidden = false;');
    await driver.findElement({ css: 'input[type="file"]' }).sendKeys(picture);
    await waitText(driver, '.account-notice', '头像已更新');
    await waitFor(async () => (await driver.executeScript('return document.querySelector(".account-avatar img")?.src')) === 'https://files.norvu.cn/avatars/1.png', {
      what: 'the new avatar',
    });
    const upload = (await serverRequests()).find((r) => r.path === '/v11/upload-avatar');
    assert.match(upload.headers['content-type'], /^multipart\/form-data; boundary=/);
    assert.equal(upload.headers.authorization, `Bearer ${issued.access}`);

    // Orders and export records: the first page of each, and no paging.
    await clickText(driver, '.account__tab', '订单记录');
    await waitFor(async () => (await driver.findElements({ css: '.account-orders__row:not(.account-orders__row--head)' })).length === 10, { what: 'ten orders' });
    await clickText(driver, '.account__tab', '导出记录');
    await waitFor(async () => (await driver.findElements({ css: '.account-record' })).length === 20, { what: 'twenty records' });
    const buttons = await driver.executeScript('return [...document.querySelectorAll(".overlay-card--account button")].map((b) => b.textContent)');
    assert.ok(!buttons.includes('加载更多'), `no paging: ${buttons.join(', ')}`);
    const lists = (await serverRequests()).filter((r) => r.path === '/v11/my-convert-record' || r.path === '/v11/get-order-list');
    assert.deepEqual(lists.map((r) => [r.path, r.query]), [
      ['/v11/get-order-list', { page: '1' }],
      ['/v11/my-convert-record', { page: '1', page_size: '20' }],
    ]);

    // Download the first export again.
    await clickText(driver, '.account-record .account-btn', '下载');
    await waitText(driver, '.account-records', `下载成功：${recordFileName(1)}`);
    assert.deepEqual(fs.readFileSync(path.join(downloads, recordFileName(1))), recordFileBytes(1));
    await screenshot(driver, session.artifact('account-records.png'));

    // Sign out.
    await clickText(driver, '.account__tab', '账号信息');
    await clickText(driver, '.account-signout', '退出登录');
    await waitFor(async () => (await driver.findElements({ css: '.overlay-card--account' })).length === 0, {
      what: 'the account overlay to close',
    });
    assert.equal(secretLookup(session, 'token'), null);
    assert.equal(secretLookup(session, 'refresh_token'), null);
    assert.deepEqual((await readEvents(driver, 'auth-changed')).at(-1), { token: '' });
  });
});

test('failures stay inside the overlays: a silent login page, a refused avatar, a refused login token, an expired session', { skip }, async (t) => {
  await freshServer();
  clearKeychain();
  await withSession(t, async (session) => {
    const { driver } = session;
    const button = await accountButtonOf(t, driver);
    if (!button) return;
    await setSwitches({ loginPage: 'hang' });
    await button.click();
    await waitFor(async () => (await driver.findElements({ css: '.overlay-card--login iframe' })).length === 1, { what: 'the login frame' });
    // The page never answers; Escape still closes the overlay.
    await driver.executeScript('window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))');
    await waitFor(async () => (await driver.findElements({ css: '.overlay-card--login' })).length === 0, { what: 'Escape to close' });

    await setSwitches({ loginPage: 'ok', avatarUpload: 'refused', loginToken: 'refused' });
    await signIn(driver);
    await openAccount(driver);
    const picture = path.join(session.root, 'avatar.png');
    fs.writeFileSync(picture, Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(64)]));
    await driver.executeScript('document.querySelector(\'input[type="file"]\').hidden = false;');
    await driver.findElement({ css: 'input[type="file"]' }).sendKeys(picture);
    await waitText(driver, '.account-notice--error', '头像未通过审核');

    await clickText(driver, '.member-card__upgrade', '立即升级');
    await waitText(driver, '.overlay-card--purchase', '登录状态已失效，请重新登录后再购买。');
    await driver.executeScript('window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))');

    await setSwitches({ authTokenExpired: true, refreshAnswer: 'refuse' });
    await (await driver.findElement(accountButton)).click();
    await clickText(driver, '.account__tab', '订单记录');
    await waitText(driver, '.overlay-card--account', '暂无订单记录');
    await waitFor(() => secretLookup(session, 'token') === null, { what: 'the expired session to be signed out' });
  });
});
