// The menu bar on a desktop without a global menu (openbox): hidden over the
// page until Alt or F10, its menus reached from the keyboard as a person
// reaches them, About showing the program and the website item opening the
// site.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import {
  check,
  copyText,
  findWindows,
  invoke,
  pressKeys,
  readClipboard,
  run,
  screenshot,
  startSecondInstance,
  waitFor,
  withSession,
} from './lib/index.mjs';
import { requestPanelClose } from './lib/panel.mjs';
import { activeWindow, startDesktop, windowProperties } from './lib/wm.mjs';

const site = 'https://www.norvu.cn';
const { version } = JSON.parse(fs.readFileSync(new URL('../../package.json', import.meta.url), 'utf8'));

// A stand-in desktop opener that records what it was asked to open.
function opener() {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-menu-opener-'));
  const calls = path.join(bin, 'calls');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${calls}'\n`, { mode: 0o755 });
  return {
    bin,
    read: () => (fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8') : ''),
    remove: () => fs.rmSync(bin, { recursive: true, force: true }),
  };
}

// Mapped menus (override-redirect windows the window manager does not
// list), with their geometry.
async function dropdownMenus() {
  const tree = await check('xwininfo', ['-root', '-children', '-int']);
  const ids = [...tree.matchAll(/^\s+(\d+) /gm)].map((m) => m[1]);
  const menus = [];
  for (const id of ids) {
    const type = (await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'])).stdout;
    if (!/_NET_WM_WINDOW_TYPE_(DROPDOWN|POPUP)_MENU/.test(type)) continue;
    const info = await check('xwininfo', ['-id', id]);
    if (!/Map State:\s+IsViewable/.test(info)) continue;
    const field = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    menus.push({ x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), height: field('Height') });
  }
  return menus;
}

// The texts of the focused window's selectable labels, as a person reaches
// them: each Tab selects the next label whole, and the selection is X's
// primary one.
async function labelTexts(count) {
  const texts = new Set();
  for (let i = 0; i < count; i++) {
    await pressKeys('Tab');
    const text = await readClipboard({ selection: 'primary' }).catch(() => '');
    if (text) texts.add(text);
  }
  return [...texts];
}

async function differingPixels(a, b) {
  // compare prints the count on stderr and exits 1 when the pictures differ.
  const { stderr } = await run('compare', ['-metric', 'AE', a, b, 'null:']);
  return Number.parseFloat(stderr);
}

const answer = '# 回答\n\n- 第一点\n- 第二点 **重点**\n';

test('under openbox: the menu bar is reached by Alt and F10 and its items do what they name', async (t) => {
  const open = opener();
  t.after(() => open.remove());
  // The answer copied below would bring up a reminder in the next test.
  t.after(() => copyText('开始'));
  await copyText('开始');
  await withSession(
    t,
    async (session) => {
      const { driver } = session;
      const desktop = await startDesktop('openbox', session.logDir);
      try {
        const [pid] = session.programPids();
        const programWindows = () => findWindows({ pid });
        // The panel, however large; its menus carry its title too, but are narrow.
        const shownPanel = async () => (await programWindows()).find((w) => w.name === 'NV畅格' && w.width >= 900) ?? null;
        const shownReminder = async () => (await programWindows()).find((w) => w.name === '' && w.width === 360) ?? null;
        const panel = await waitFor(shownPanel, { what: 'the panel' });
        const panelHandle = await driver.getWindowHandle();
        const activatePanel = async () => {
          await check('xdotool', ['windowactivate', '--sync', String(panel.id)], { timeout: 5000 });
          await waitFor(async () => (await activeWindow()) === panel.id, { what: 'the panel active' });
        };
        // F10, then the keys that lead to an item from the first menu.
        const choose = async (keys) => {
          await activatePanel();
          await pressKeys('F10');
          await waitFor(async () => (await dropdownMenus()).length === 1, { what: 'the first menu' });
          await pressKeys(keys);
        };
        const pageSize = () => driver.executeScript('return [window.innerWidth, window.innerHeight]');
        // The top left of the panel, where the bar appears over the page's header.
        let shots = 0;
        const barArea = async () => {
          await screenshot(driver, session.artifact('screen.png'));
          const file = session.artifact(`bar-area-${++shots}.png`);
          await check('import', ['-window', 'root', '-crop', `420x22+${panel.x}+${panel.y}`, '+repage', file]);
          return file;
        };
        await activatePanel();
        const hidden = await barArea();
        const barShown = async () => (await differingPixels(hidden, await barArea())) > 0;

        await t.test('Alt pressed and released alone shows the bar over the page; a second Alt hides it', async () => {
          assert.deepEqual(await pageSize(), [900, 680]);
          await pressKeys('alt');
          await waitFor(barShown, { what: 'the bar shown after Alt' });
          assert.deepEqual(await pageSize(), [900, 680], 'the bar lies over the page, which keeps its size');
          await pressKeys('alt');
          await waitFor(async () => !(await barShown()), { what: 'the bar hidden after the second Alt' });
        });

        await t.test('F10 opens "NV畅格", whose "关于 NV畅格" shows name, version and credits; Escape closes it', async () => {
          await activatePanel();
          await pressKeys('F10');
          const [menu] = await waitFor(async () => {
            const menus = await dropdownMenus();
            return menus.length === 1 ? menus : null;
          }, { what: 'one menu dropped down' });
          // Under the bar's first title.
          assert.ok(menu.x >= panel.x && menu.x < panel.x + 40 && menu.y > panel.y && menu.y < panel.y + 60, JSON.stringify({ menu, panel }));
          await screenshot(driver, session.artifact('menu-open.png'));
          await pressKeys('Down Return');
          const about = await waitFor(async () => {
            for (const w of await programWindows()) {
              if (w.id === panel.id || !/NV畅格/.test(w.name)) continue;
              if (/_NET_WM_WINDOW_TYPE_(DIALOG|NORMAL)/.test(await windowProperties(w.id, '_NET_WM_WINDOW_TYPE'))) return w;
            }
            return null;
          }, { what: 'the About panel' });
          await waitFor(async () => (await activeWindow()) === about.id, { what: 'the About panel active' });
          await screenshot(driver, session.artifact('about.png'));
          await copyText('', { selection: 'primary' });
          const texts = await labelTexts(6);
          assert.ok(texts.includes('NV畅格'), JSON.stringify(texts));
          assert.ok(texts.includes(`${version} (${version})`), JSON.stringify(texts));
          assert.ok(texts.includes('AI 驱动的 Markdown 文档转换工具\n支持 Word、Excel、PDF、图片等多种格式'), JSON.stringify(texts));
          assert.equal((await dropdownMenus()).length, 0, 'the menu closed with its item');
          await pressKeys('Escape');
          await waitFor(async () => !(await programWindows()).some((w) => w.id === about.id), { what: 'the About panel closed by Escape' });
          await waitFor(async () => (await activeWindow()) === panel.id, { what: 'the panel active again' });
          assert.equal(await barShown(), false, 'the bar hid when its menu closed');
        });

        await t.test('"访问 NV畅格官网" in "帮助" opens the site root', async () => {
          await choose('Left Down Return');
          await waitFor(() => open.read() === `${site}\n`, { what: 'the site handed to the opener' });
          await waitFor(async () => (await dropdownMenus()).length === 0, { what: 'the help menu closed' });
          await waitFor(async () => !(await barShown()), { what: 'the bar hidden after the help item' });
          assert.deepEqual(await pageSize(), [900, 680]);
        });

        await t.test('"编辑" acts on the page, "缩放" on the panel, "关闭窗口" follows the close rule', async () => {
          await copyText('');
          await choose('Right Right Down Down Down Down Down Down Return');
          await choose('Right Right Down Down Down Down Return');
          await waitFor(async () => (await readClipboard()).includes('复制回答'), { what: 'the page selected and copied' });
          await choose('Left Left Down Down Return');
          await waitFor(async () => /MAXIMIZED_VERT/.test(await windowProperties(panel.id, '_NET_WM_STATE')), { what: 'the panel zoomed' });
          await choose('Left Left Down Down Return');
          await waitFor(async () => !/MAXIMIZED/.test(await windowProperties(panel.id, '_NET_WM_STATE')), { what: 'the panel back to its size' });
          // With minimize-to-tray on, the panel is put away and the program runs on.
          assert.deepEqual(await invoke(driver, 'set_app_settings', { settings: [true, true, true] }), { ok: true, value: null });
          await choose('Right Down Return');
          await waitFor(async () => (await shownPanel()) === null, { what: 'the panel closed by the close rule' });
          const launch = await startSecondInstance(session);
          assert.equal(launch.code, 0, launch.output);
          await waitFor(shownPanel, { what: 'the panel brought back by a second launch' });
        });

        // The same actions as a desktop's global menu reaches them: on the
        // bus name and path the panel's window names.
        const property = async (name) => (await windowProperties(panel.id, name)).match(/= "(.*)"/)[1];
        const bus = await property('_GTK_UNIQUE_BUS_NAME');
        const actions = await property('_GTK_APPLICATION_OBJECT_PATH');
        const activate = (action) => check('gdbus', ['call', '--session', '--dest', bus, '--object-path', actions,
          '--method', 'org.gtk.Actions.Activate', action, '[]', '{}']);

        await t.test('"全部显示" and "前置全部窗口" leave a closed panel and a dismissed reminder hidden; "隐藏 NV畅格" hides and "全部显示" shows', async () => {
          const menus = await check('gdbus', ['call', '--session', '--dest', bus, '--object-path',
            await property('_GTK_MENUBAR_OBJECT_PATH'), '--method', 'org.gtk.Menus.Start', '[0]']);
          for (const title of ['NV畅格', '文件', '编辑', '显示', '窗口', '帮助']) assert.ok(menus.includes(`'${title}'`), menus);
          assert.deepEqual(await invoke(driver, 'set_app_settings', { settings: [true, true, true] }), { ok: true, value: null });

          // A reminder comes and is dismissed with its close button.
          await copyText(answer);
          const card = await waitFor(shownReminder, { what: 'the reminder' });
          const reminderHandle = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== panelHandle), {
            what: "the reminder's page",
          });
          await driver.switchTo().window(reminderHandle);
          const close = await waitFor(() => driver.findElement({ css: '.float-notify__close' }).getRect().catch(() => null), {
            what: 'the close button',
          });
          await check('xdotool', ['mousemove', String(Math.round(card.x + close.x + close.width / 2)),
            String(Math.round(card.y + close.y + close.height / 2)), 'click', '1']);
          await waitFor(async () => (await shownReminder()) === null, { what: 'the reminder dismissed' });
          await driver.switchTo().window(panelHandle);

          // Closed with "关闭窗口"'s key, minimize-to-tray on: the panel is put away.
          await requestPanelClose();
          await waitFor(async () => (await shownPanel()) === null, { what: 'the panel closed by the close rule' });
          await activate('bring-all-to-front');
          await activate('show-all');
          // The bus answers in order: once About is up, both were handled.
          await activate('about');
          const about = await waitFor(async () => (await programWindows()).find((w) => /About|关于/.test(w.name)) ?? null, { what: 'About' });
          assert.equal(await shownPanel(), null, 'the closed panel stays closed');
          assert.equal(await shownReminder(), null, 'the dismissed reminder stays dismissed');
          await check('xdotool', ['windowactivate', '--sync', String(about.id)], { timeout: 5000 });
          await pressKeys('Escape');
          await waitFor(async () => !(await programWindows()).some((w) => w.id === about.id), { what: 'About closed' });

          // Brought back as a person does, by launching the program again.
          const launch = await startSecondInstance(session);
          assert.equal(launch.code, 0, launch.output);
          await waitFor(shownPanel, { what: 'the panel again' });
          await activate('hide');
          await waitFor(async () => (await shownPanel()) === null, { what: 'the panel hidden with the program' });
          await activate('show-all');
          await waitFor(shownPanel, { what: 'the panel shown by 全部显示' });
          await activate('about');
          await waitFor(async () => (await programWindows()).some((w) => /About|关于/.test(w.name)), { what: 'About again' });
          assert.equal(await shownReminder(), null, 'the dismissed reminder stays dismissed');
        });
      } finally {
        await desktop.stop();
      }
    },
    { env: { PATH: `${open.bin}:${process.env.PATH}` } },
  );
});
