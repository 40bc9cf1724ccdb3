// The reminder as a person meets it: an answer copied with xclip brings the
// card up at the bottom right; it counts down and goes away, waits while the
// pointer rests on it, converts and saves in one click into the quick folder,
// and comes back where it was dragged (or at the corner when the remembered
// place is no longer usable).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  check,
  copyText,
  emit,
  findWindows,
  invoke,
  issueSession,
  resetServer,
  screenshot,
  setSwitches,
  startSession,
  storeSession,
  waitFor,
  withSession,
} from './lib/index.mjs';
import { defaultFileSize, producedBytes } from './servers/product/workspace.mjs';

const answer = (n) => `# 回答 ${n}\n\n- 第一点\n- 第二点 **重点**\n`;
// Screen 1280 x 800 without panels: 1280 - 360 - 16, 800 - 76 - 72.
const corner = { x: 904, y: 652 };
const longName = '二〇二六年第四季度经营分析报告（董事会审议稿）附录与全部数据表.pdf';

async function reminderWindow(session) {
  const [pid] = session.programPids();
  return (await findWindows({ pid })).find((w) => w.name === '' && w.width !== 900) ?? null;
}

const shown = (session, what = 'the reminder shown') => waitFor(() => reminderWindow(session), { what });
const hidden = (session, what = 'the reminder hidden') =>
  waitFor(async () => (await reminderWindow(session)) === null, { timeout: 20000, what });

// The reminder's page, once the watcher has made its window and the card is up.
async function toReminder(driver, panel) {
  const handle = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== panel), {
    what: "the reminder's window handle",
  });
  await driver.switchTo().window(handle);
  await waitFor(() => driver.executeScript("return document.querySelector('.float-notify') !== null"), {
    what: 'the card on the page',
  });
  return handle;
}

const countdown = (driver) =>
  driver.executeScript("return document.querySelector('.float-notify__countdown')?.textContent ?? null");

async function settingsFile(driver, values) {
  const path = 'settings.json';
  await invoke(driver, 'store.load', { path });
  for (const [key, value] of Object.entries(values)) await invoke(driver, 'store.set', { path, key, value });
  assert.equal((await invoke(driver, 'store.save', { path })).ok, true);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Clicks an element of the reminder with the real pointer, as a person would
// (the pointer then rests on the card until it is moved away).
async function clickOnCard(session, driver, css) {
  const rect = await driver.findElement({ css }).getRect();
  const win = await reminderWindow(session);
  const x = Math.round(win.x + rect.x + rect.width / 2);
  const y = Math.round(win.y + rect.y + rect.height / 2);
  await check('xdotool', ['mousemove', String(x), String(y), 'click', '1']);
}

test('the reminder counts down at the corner and hides; the pointer on the card holds it', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await check('xdotool', ['mousemove', '200', '200']);
    const panel = await driver.getWindowHandle();
    await copyText(answer(1));
    const win = await shown(session);
    assert.deepEqual({ x: win.x, y: win.y, width: win.width, height: win.height }, { ...corner, width: 360, height: 76 });
    await toReminder(driver, panel);
    assert.equal(
      await driver.executeScript("return document.querySelector('.float-notify__title').textContent"),
      '检测到 AI 回答，可转换为文档',
    );
    await screenshot(driver, session.artifact('compact.png'));
    // Untouched it counts down to 1 and goes away.
    await waitFor(async () => (await countdown(driver)) === '1s', { what: 'the countdown at 1s' });
    await hidden(session);

    // Again, with the pointer resting on the card: the number holds.
    await copyText(answer(2));
    const again = await shown(session);
    assert.deepEqual({ x: again.x, y: again.y }, corner);
    await waitFor(async () => (await countdown(driver)) === '5s', { what: 'a fresh countdown' });
    await check('xdotool', ['mousemove', String(again.x + 120), String(again.y + 38)]);
    await sleep(300);
    const held = await countdown(driver);
    await sleep(2500);
    assert.equal(await countdown(driver), held);
    assert.ok(await reminderWindow(session), 'still shown while hovered');
    // Leaving lets it run out.
    await check('xdotool', ['mousemove', '200', '200']);
    await hidden(session);
  });
});

test('one click saves the server file into the quick folder and shows its shortened name', async (t) => {
  await resetServer();
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await check('xdotool', ['mousemove', '200', '200']);
    const panel = await driver.getWindowHandle();
    const pair = await issueSession();
    await storeSession(driver, pair);
    await emit(driver, 'auth-changed', { token: pair.token });
    const quick = path.join(session.root, '快捷文件夹');
    fs.mkdirSync(quick);
    await settingsFile(driver, { quickFormat: 'pdf', downloadDir: quick });
    await setSwitches({ fileName: encodeURIComponent(longName) });

    await copyText(answer(3));
    await shown(session);
    await toReminder(driver, panel);
    await waitFor(
      () => driver.executeScript("return document.querySelector('.float-notify__convert')?.textContent === '转为 PDF'"),
      { what: 'the quick format on the button' },
    );
    // The quick area, shown once for the record.
    await clickOnCard(session, driver, '.float-notify__expand');
    await waitFor(async () => (await reminderWindow(session))?.height === 184, { what: 'the expanded size' });
    assert.equal(await driver.findElement({ css: '.float-notify__folder' }).getText(), quick);
    await screenshot(driver, session.artifact('expanded.png'));

    await clickOnCard(session, driver, '.float-notify__convert');
    const saved = await waitFor(
      () => driver.executeScript(
        `const row = document.querySelector('.float-notify__message--saved');
         return row ? { text: row.textContent, title: row.title } : null;`,
      ),
      { timeout: 20000, what: 'the saved-file row' },
    );
    assert.equal(saved.title, longName);
    assert.match(saved.text, /^已保存：二〇二六.*….*\.pdf$/);
    assert.ok(saved.text.length < `已保存：${longName}`.length);
    const file = path.join(quick, longName);
    assert.deepEqual(fs.readFileSync(file), producedBytes(defaultFileSize('pdf')));
    assert.deepEqual(fs.readdirSync(quick), [longName], 'one file for one click');
    // 420 x 136 with the bottom edge where the expanded window's was.
    const win = await waitFor(async () => {
      const w = await reminderWindow(session);
      return w && w.height === 136 ? w : null;
    }, { what: 'the saved-file size' });
    assert.deepEqual({ width: win.width, bottom: win.y + win.height }, { width: 420, bottom: 544 + 184 });
    await screenshot(driver, session.artifact('saved.png'));
    // The pointer leaves the card: four seconds later it goes away by itself.
    await check('xdotool', ['mousemove', '200', '200']);
    await hidden(session);
    // The next answer opens collapsed at the corner again.
    await copyText(answer(7));
    const next = await shown(session);
    assert.deepEqual({ x: next.x, y: next.y, width: next.width, height: next.height }, { ...corner, width: 360, height: 76 });
  });
});

// Presses on the headline and pulls the card up and to the left with the real
// pointer; answers the window's place once the drag has moved it.
async function dragCard(session, win) {
  const grab = { x: win.x + 60, y: win.y + 38 };
  await check('xdotool', ['mousemove', String(grab.x), String(grab.y), 'mousedown', '1']);
  for (let step = 1; step <= 10; step++) {
    await check('xdotool', ['mousemove', String(grab.x - step * 40), String(grab.y - step * 30)]);
    await sleep(30);
  }
  await check('xdotool', ['mouseup', '1']);
  return waitFor(async () => {
    const w = await reminderWindow(session);
    return w && w.x < win.x - 200 ? w : null;
  }, { what: 'the card moved by the drag' });
}

const remembered = async (driver) => JSON.parse(await driver.executeScript("return localStorage.getItem('float-notify-position')"));

test('a dragged reminder comes back where it was left; an unusable remembered place gives the corner', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await check('xdotool', ['mousemove', '200', '200']);
    const panel = await driver.getWindowHandle();
    await copyText(answer(4));
    const win = await shown(session);
    await toReminder(driver, panel);

    const moved = await dragCard(session, win);
    // The end of the drag counts as the pointer leaving: once it has left,
    // the countdown runs out.
    await check('xdotool', ['mousemove', '1200', '20']);
    await hidden(session);
    const place = await remembered(driver);
    assert.deepEqual({ x: place.x, y: place.y }, { x: moved.x, y: moved.y });

    await copyText(answer(5));
    const back = await shown(session);
    assert.deepEqual({ x: back.x, y: back.y }, { x: moved.x, y: moved.y });
    await hidden(session);

    // A place off today's screen, then the page starting afresh.
    await driver.executeScript(
      "localStorage.setItem('float-notify-position', JSON.stringify({ x: 5000, y: 3000, scaleFactor: 1 }))",
    );
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript("return document.readyState === 'complete'"), { what: 'the page again' });
    await sleep(1500);
    await copyText(answer(6));
    await shown(session);
    // The page moves the window once it has read the stored place; on a
    // loaded machine that can come a moment after the window is shown.
    const reset = await waitFor(async () => {
      const w = await reminderWindow(session);
      return w && w.x === corner.x && w.y === corner.y ? w : null;
    }, { what: 'the reminder back at the corner', timeout: 10000 }).catch(async () => reminderWindow(session));
    assert.deepEqual({ x: reset.x, y: reset.y }, corner);
  });
});

test('a reminder killed while it is up comes back where it was dragged', async (t) => {
  await copyText('开始');
  const session = await startSession(t.name);
  try {
    const { driver } = session;
    await check('xdotool', ['mousemove', '200', '200']);
    const panel = await driver.getWindowHandle();
    await copyText(answer(8));
    const win = await shown(session);
    // Resting on the card holds the countdown until the drag begins.
    await check('xdotool', ['mousemove', String(win.x + 60), String(win.y + 38)]);
    await toReminder(driver, panel);
    const moved = await dragCard(session, win);
    // The pointer comes back to rest on the card, which holds it up.
    await check('xdotool', ['mousemove', '1200', '20']);
    await check('xdotool', ['mousemove', String(moved.x + 120), String(moved.y + 38)]);
    await waitFor(async () => {
      const place = await remembered(driver);
      return place?.x === moved.x && place?.y === moved.y;
    }, { what: 'the dragged place kept while the card is up' });
    // The web engine writes its storage to disk a moment after the page does.
    await sleep(1500);
    assert.ok(await reminderWindow(session), 'the card is still up');
    await screenshot(driver, session.artifact('dragged.png'));
    for (const pid of session.programPids()) process.kill(pid, 'SIGKILL');
    await session.end();

    await check('xdotool', ['mousemove', '200', '200']);
    await session.start();
    await copyText(answer(9));
    const back = await shown(session);
    // The page moves the window once it has read the stored place.
    const placed = await waitFor(async () => {
      const w = await reminderWindow(session);
      return w && w.x === moved.x && w.y === moved.y ? w : null;
    }, { what: 'the reminder at the dragged place', timeout: 10000 }).catch(async () => (await reminderWindow(session)) ?? back);
    assert.deepEqual({ x: placed.x, y: placed.y }, { x: moved.x, y: moved.y });
  } finally {
    await session.stop();
  }
});
