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
  findWindows,
  invoke,
  needsStandIn,
  resetServer,
  screenshot,
  setSwitches,
  signIn,
  startSession,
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
// The countdown's number; 0 once the card has gone.
const seconds = (text) => (text === null ? 0 : Number.parseInt(text, 10));

async function settingsFile(driver, values) {
  const path = 'settings.json';
  await invoke(driver, 'store.load', { path });
  for (const [key, value] of Object.entries(values)) await invoke(driver, 'store.set', { path, key, value });
  assert.equal((await invoke(driver, 'store.save', { path })).ok, true);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whether the web view has the pointer over the card (the engine's :hover,
// which comes with the mouse events the card's hover rule reads).
const pointerOnCard = (driver) =>
  driver.executeScript("return document.querySelector('.float-notify')?.matches(':hover') ?? false");

// Rests the pointer on the card and waits until the page sees it there. The
// card may come a moment after its window: a pointer already resting there
// gives the page no event, so each try moves it by a pixel.
async function restOnCard(session, driver) {
  let nudge = 0;
  await waitFor(async () => {
    const win = await reminderWindow(session);
    if (!win) return false;
    nudge = 1 - nudge;
    await check('xdotool', ['mousemove', String(win.x + 120 + nudge), String(win.y + 38)]);
    return pointerOnCard(driver);
  }, { what: 'the pointer on the card, as the page sees it' });
}

// Copies answer `n`, waits for its reminder and rests the pointer on the
// card: the pointer goes there as soon as the window is up, since resting
// holds the countdown that would otherwise take the card away while a
// loaded machine's test reads it. Returns the reminder's window.
async function showAndRest(session, driver, panel, n) {
  await copyText(answer(n));
  const card = await shown(session);
  await check('xdotool', ['mousemove', String(card.x + 120), String(card.y + 38)]);
  await toReminder(driver, panel);
  await restOnCard(session, driver);
  return card;
}

// Takes the pointer off the card and waits until the page has seen it leave.
async function leaveCard(driver, x = 200, y = 200) {
  await check('xdotool', ['mousemove', String(x), String(y)]);
  await waitFor(async () => !(await pointerOnCard(driver)), { what: 'the page to see the pointer leave the card' });
}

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
    const first = seconds(await countdown(driver));
    assert.equal(
      await driver.executeScript("return document.querySelector('.float-notify__title').textContent"),
      '检测到 AI 回答，可转换为文档',
    );
    await screenshot(driver, session.artifact('compact.png'));
    // Untouched it counts down and goes away. Each number shows for a second
    // only, which a loaded machine's polling may miss: any lower one (or the
    // card gone) will do.
    await waitFor(async () => seconds(await countdown(driver)) < first, { what: 'the countdown going down' });
    await hidden(session);

    // Again, with the pointer resting on the card: the number holds.
    await copyText(answer(2));
    const again = await shown(session);
    assert.deepEqual({ x: again.x, y: again.y }, corner);
    await restOnCard(session, driver);
    const held = await countdown(driver);
    assert.match(held, /^[1-5]s$/, 'a fresh countdown');
    await sleep(2500);
    assert.equal(await countdown(driver), held);
    assert.ok(await reminderWindow(session), 'still shown while hovered');
    // Leaving lets it run out.
    await leaveCard(driver);
    await hidden(session);
  });
});

test('one click saves the server file into the quick folder and shows its shortened name', { skip: needsStandIn }, async (t) => {
  await resetServer();
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await check('xdotool', ['mousemove', '200', '200']);
    const panel = await driver.getWindowHandle();
    await signIn(driver);
    const quick = path.join(session.root, '快捷文件夹');
    fs.mkdirSync(quick);
    await settingsFile(driver, { quickFormat: 'pdf', downloadDir: quick });
    await setSwitches({ fileName: encodeURIComponent(longName) });

    await showAndRest(session, driver, panel, 3);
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
    await leaveCard(driver);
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

// Whether the web engine has written `text` into the session's data folder
// (its storage databases keep values as UTF-8 or UTF-16).
function storedOnDisk(session, text) {
  const wanted = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  const files = fs.readdirSync(session.dirs.data, { recursive: true, withFileTypes: true }).filter((e) => e.isFile());
  return files.some((entry) => {
    try {
      const bytes = fs.readFileSync(path.join(entry.parentPath ?? entry.path, entry.name));
      return wanted.some((w) => bytes.includes(w));
    } catch {
      return false;
    }
  });
}

test('a dragged reminder comes back where it was left; an unusable remembered place gives the corner', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await check('xdotool', ['mousemove', '200', '200']);
    const panel = await driver.getWindowHandle();
    // Resting on the card holds the countdown until the drag begins.
    await showAndRest(session, driver, panel, 4);
    const win = await reminderWindow(session);

    const moved = await dragCard(session, win);
    // Away from the card, the countdown runs again and takes it away: the end
    // of the drag counted as the pointer leaving.
    const before = seconds(await countdown(driver));
    await check('xdotool', ['mousemove', '1200', '20']);
    await waitFor(async () => seconds(await countdown(driver)) < before, {
      what: 'the countdown running again with the pointer off the dragged card',
    });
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
    // Resting on the card holds the countdown; opening the quick area then
    // takes the cycle over before the drag, whose end lets a countdown run
    // on: none can hide the card however slowly the steps below come.
    await showAndRest(session, driver, panel, 8);
    await clickOnCard(session, driver, '.float-notify__expand');
    await waitFor(async () => (await reminderWindow(session))?.height === 184, { what: 'the quick area open' });
    await waitFor(async () => (await driver.findElements({ css: '.float-notify__countdown' })).length === 0, { what: 'the countdown gone' });
    const moved = await dragCard(session, await reminderWindow(session));
    await waitFor(async () => {
      const place = await remembered(driver);
      return place?.x === moved.x && place?.y === moved.y;
    }, { what: 'the dragged place kept while the card is up' });
    // The web engine writes its storage to disk a moment after the page does.
    await waitFor(() => storedOnDisk(session, `"x":${moved.x},"y":${moved.y}`), { what: 'the dragged place on disk' });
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
