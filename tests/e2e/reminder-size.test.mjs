// The reminder grows and shrinks back on the X server itself (read with
// xwininfo, not the program's own account), at each scale factor GDK can be
// given under Xvfb.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { check, copyText, findWindows, invoke, Session, switchToReminder, waitFor } from './lib/index.mjs';

const answer = '# 回答\n\n- 第一点\n- 第二点\n';

for (const scale of [1, 2]) {
  test(`the reminder expands to 420x184 and collapses to 360x76 at scale ${scale}`, async (t) => {
    await copyText('开始');
    const session = new Session(t.name);
    try {
      await session.start({ env: { GDK_SCALE: String(scale) } });
      const pushed = await invoke(session.driver, 'set_app_settings', { settings: [true, true, false] });
      assert.deepEqual(pushed, { ok: true, value: null });
      await copyText(answer);
      const [pid] = session.programPids();
      const reminder = () => findWindows({ pid }).then((all) => all.find((w) => w.name === ''));
      let seen = null;
      const sized = (width, height) =>
        waitFor(async () => {
          seen = await reminder();
          return seen && seen.width === width * scale && seen.height === height * scale ? seen : null;
        }, { what: `the reminder at ${width * scale}x${height * scale}` }).catch((error) => {
          throw new Error(`${error.message}; the X server has ${seen && `${seen.width}x${seen.height}`}`);
        });
      // The pointer rests on the card so its countdown cannot hide it mid-test.
      const hover = (w) => check('xdotool', ['mousemove', String(w.x + Math.floor(w.width / 2)), String(w.y + Math.floor(w.height / 2))]);
      const first = await sized(360, 76);
      // Only a card already drawn sees the pointer arrive.
      const panel = await session.driver.getWindowHandle();
      await switchToReminder(session.driver, panel);
      await session.driver.switchTo().window(panel);
      await hover(first);
      for (const [expanded, width, height] of [[true, 420, 184], [false, 360, 76], [true, 420, 184], [false, 360, 76]]) {
        const answered = await invoke(session.driver, 'set_float_notify_expanded', { expanded, preservePosition: false });
        assert.deepEqual(answered, { ok: true, value: null });
        await hover(await sized(width, height));
      }
    } finally {
      await check('xdotool', ['mousemove', '200', '200']);
      await session.stop();
    }
  });
}
