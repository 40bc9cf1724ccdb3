// The main panel's own frame as a person meets it: the title bar's window
// controls on the real window, the settings overlay switching the reminder
// off and changing a hotkey that the desktop then honours, and the edit menu
// on a text field. Screenshots of the overlay and the menu are kept.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  check,
  collectEvents,
  copyText,
  findWindows,
  focusWindow,
  invoke,
  pressKeys,
  readEvents,
  run,
  screenshot,
  terminate,
  waitFor,
  withSession,
} from './lib/index.mjs';
import { visiblePanel, waitPanelHidden } from './lib/panel.mjs';

const label = 'convert-panel';
const answer = '# 周报\n\n- 第一点\n- 第二点 **重点**\n';

// A real click of the pointer at the middle of a page element.
async function clickOnScreen(driver, css, { button = 1 } = {}) {
  const panel = await visiblePanel();
  const rect = await driver.findElement(By.css(css)).getRect();
  const x = Math.round(panel.x + rect.x + rect.width / 2);
  const y = Math.round(panel.y + rect.y + rect.height / 2);
  await check('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', String(button)]);
}

async function panelWindow(session, { all = true } = {}) {
  const [pid] = session.programPids();
  const windows = await findWindows({ pid, all });
  return windows.find((w) => w.name === 'NV畅格' && w.width > 10) ?? null;
}

const pageWindow = async (driver, op) => (await invoke(driver, `window.${op}`, { label })).value;

// Xvfb runs no window manager: minimising and maximising are requests to
// one, so these checks bring their own for the test's life when none runs.
async function withWindowManager(t) {
  const probe = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
  if (/window id #/.test(probe.stdout)) return;
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  t.after(async () => {
    await terminate([wm.pid]);
    // What it announced on the root would outlive it and mislead later tests.
    for (const prop of ['_NET_SUPPORTING_WM_CHECK', '_NET_SUPPORTED', '_NET_WORKAREA']) {
      await run('xprop', ['-root', '-remove', prop]);
    }
  });
  await waitFor(async () => /window id #/.test((await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).stdout), {
    what: 'the window manager to take the screen',
  });
}

async function openSettings(driver) {
  await driver.findElement(By.css('.win-header__btn[aria-label="设置"]')).click();
  // Loaded: the controls are enabled.
  await waitFor(() => driver.findElement(By.css('.settings-shortcut__key')).isEnabled(), {
    what: 'the settings overlay loaded',
  });
}

const storedSetting = async (driver, key) => {
  await invoke(driver, 'store.load', { path: 'settings.json' });
  // Answered as [value, exists].
  return (await invoke(driver, 'store.get', { path: 'settings.json', key })).value?.[0];
};

test('the close control hides the panel and the program keeps running', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    await visiblePanel();
    const [pid] = session.programPids();
    // The page cannot answer a click on a control that hides it: a real click.
    await clickOnScreen(session.driver, '.win-header__ctl--close');
    await waitPanelHidden();
    assert.equal((await panelWindow(session)).mapState, 'IsUnMapped');
    assert.equal(await pageWindow(session.driver, 'is_visible'), false);
    assert.deepEqual(session.programPids(), [pid]);
  });
});

test('the caption buttons maximise, restore and minimise the real window', async (t) => {
  await copyText('开始');
  await withWindowManager(t);
  await withSession(t, async (session) => {
    const { driver } = session;
    const before = await visiblePanel();
    assert.deepEqual([before.width, before.height], [900, 680]);

    await clickOnScreen(driver, '.win-header__ctl[aria-label="最大化"]');
    const maximised = await waitFor(async () => {
      const w = await panelWindow(session);
      return w.width === 1280 && w.height === 800 ? w : null;
    }, { what: 'the panel to fill the screen' });
    assert.deepEqual([maximised.x, maximised.y], [0, 0]);
    assert.deepEqual(await pageWindow(driver, 'inner_size'), { width: 1280, height: 800 });
    assert.match(await check('xprop', ['-id', String(maximised.id), '_NET_WM_STATE']), /MAXIMIZED_HORZ/);

    await clickOnScreen(driver, '.win-header__ctl[aria-label="最大化"]');
    await waitFor(async () => (await panelWindow(session)).width === 900, { what: 'the panel back at its size' });
    assert.deepEqual(await pageWindow(driver, 'inner_size'), { width: 900, height: 680 });

    await clickOnScreen(driver, '.win-header__ctl[aria-label="最小化"]');
    await waitFor(async () => (await panelWindow(session)).mapState === 'IsUnMapped', { what: 'the panel iconified' });
    assert.equal(await pageWindow(driver, 'is_minimized'), true);
    assert.match(await check('xprop', ['-id', String(before.id), 'WM_STATE']), /window state: Iconic/);
  });
});

test('the settings overlay turns the reminder off, and a copied answer then raises none', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await openSettings(driver);
    await screenshot(driver, session.artifact('settings-overlay.png'));

    await driver.findElement(By.xpath('//span[@class="settings-row__title" and text()="检测提醒"]')).click();
    await waitFor(async () => (await storedSetting(driver, 'floatNotify')) === false, { what: 'floatNotify stored off' });
    const toggle = driver.findElement(By.css('input[aria-label="检测提醒"]'));
    assert.equal(await toggle.isSelected(), false);
    // Quick options hang on the reminder.
    assert.equal(await driver.findElement(By.css('input[aria-label="在检测提醒中显示快捷转换选项"]')).isEnabled(), false);

    await collectEvents(driver, 'clipboard-detected');
    await copyText(answer);
    // The answer is detected (listening stays on), yet nothing comes forward.
    await waitFor(async () => (await readEvents(driver, 'clipboard-detected'))?.length === 1, { what: 'the detection' });
    await new Promise((resolve) => setTimeout(resolve, 1300));
    const [pid] = session.programPids();
    const shown = await findWindows({ pid });
    assert.deepEqual(shown.map((w) => [w.name, w.width]), [['NV畅格', 900]]);
  });
});

test('a hotkey recorded in the overlay is registered and its press asks for that format', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    const panel = await visiblePanel();
    await openSettings(driver);
    const word = driver.findElement(By.css('button[aria-label="Word 热键"]'));
    assert.equal(await word.getText(), 'Ctrl+Alt+1');
    await word.click();
    assert.equal(await word.getText(), '按下组合键…');

    // Typed on the keyboard into the focused panel, as a person changes it.
    await focusWindow(panel.id);
    await pressKeys('ctrl+shift+k');
    await waitFor(async () => (await word.getText()) === 'Ctrl+Shift+K', { what: 'the recorded combination' });
    await waitFor(async () => (await storedSetting(driver, 'shortcuts'))?.word === 'CmdOrCtrl+Shift+KeyK', {
      what: 'the hotkey stored',
    });
    assert.equal((await driver.findElements(By.css('.settings-shortcut__error'))).length, 0);
    await driver.executeScript("const body = document.querySelector('.settings__body'); body.scrollTop = body.scrollHeight;");
    await screenshot(driver, session.artifact('settings-hotkeys.png'));

    await collectEvents(driver, 'convert-shortcut');
    await pressKeys('ctrl+shift+k');
    await waitFor(async () => (await readEvents(driver, 'convert-shortcut'))?.length === 1, { what: 'convert-shortcut' });
    // The old combination is free again; the others still answer.
    await pressKeys('ctrl+alt+1');
    await pressKeys('ctrl+alt+2');
    await waitFor(async () => (await readEvents(driver, 'convert-shortcut'))?.length === 2, { what: 'the pdf hotkey' });
    assert.deepEqual(await readEvents(driver, 'convert-shortcut'), ['word', 'pdf']);
  });
});

test('a right-click on a text field opens the edit menu, and paste puts the clipboard in', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await visiblePanel();
    // A plain field of the test's own, placed in the panel's guide.
    await waitFor(() => driver.executeScript('return !!document.querySelector(".convert-guide")'), { what: 'the guide' });
    await driver.executeScript(`
      const field = document.createElement('input');
      field.className = 'e2e-field';
      field.value = '一段文字';
      field.style.cssText = 'width: 320px; padding: 8px 10px; border: 1px solid var(--border); border-radius: var(--radius-md); background: var(--surface); font: 14px var(--font-sans)';
      document.querySelector('.convert-guide').append(field);`);
    await copyText('剪贴板里的');
    await clickOnScreen(driver, '.e2e-field', { button: 3 });
    const menu = await waitFor(async () => (await driver.findElements(By.css('.edit-ctx')))[0], { what: 'the edit menu' });
    const items = await menu.findElements(By.css('.edit-ctx__item'));
    assert.deepEqual(
      await Promise.all(items.map(async (i) => [await i.getText(), await i.isEnabled()])),
      [
        ['剪切', false],
        ['复制', false],
        ['粘贴', true],
        ['全选', true],
      ],
    );
    await screenshot(driver, session.artifact('edit-menu.png'));

    await clickOnScreen(driver, '.edit-ctx__item:nth-child(3)');
    await waitFor(async () => (await driver.findElements(By.css('.edit-ctx'))).length === 0, { what: 'the menu closed' });
    const value = await waitFor(async () => {
      const v = await driver.executeScript("return document.querySelector('.e2e-field').value");
      return v !== '一段文字' ? v : null;
    }, { what: 'the pasted text' });
    assert.match(value, /剪贴板里的/);
  });
});
