// System-wide conversion hotkeys, pressed as a person presses them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { check, collectEvents, copyText, invoke, pressKeys, readEvents, waitFor, withSession } from './lib/index.mjs';

const defaults = ['word', 'pdf', 'image', 'excel', 'md'].map((format, i) => ({
  format,
  accelerator: `CmdOrCtrl+Alt+Digit${i + 1}`,
}));

test('the five default hotkeys register and Ctrl+Alt+2 asks the panel for a PDF', async (t) => {
  // Nothing on the clipboard brings up a reminder, whose settings would push the defaults again.
  await copyText('开始');
  await withSession(t, async (session) => {
    const answer = await invoke(session.driver, 'apply_convert_shortcuts', { bindings: defaults });
    assert.deepEqual(answer, {
      ok: true,
      value: defaults.map(({ format, accelerator }) => ({ format, accelerator, ok: true, error: null })),
    });
    await collectEvents(session.driver, 'convert-shortcut');
    // CmdOrCtrl is the Control key on this desktop.
    await pressKeys('ctrl+alt+2');
    await waitFor(async () => (await readEvents(session.driver, 'convert-shortcut'))?.length === 1, {
      what: 'convert-shortcut',
    });
    assert.deepEqual(await readEvents(session.driver, 'convert-shortcut'), ['pdf']);

    // Super+Alt is another combination, and unbound.
    await pressKeys('super+alt+2');
    await pressKeys('ctrl+alt+5');
    await waitFor(async () => (await readEvents(session.driver, 'convert-shortcut'))?.length === 2, {
      what: 'the second convert-shortcut',
    });
    assert.deepEqual(await readEvents(session.driver, 'convert-shortcut'), ['pdf', 'md']);
    assert.match(session.readProgramLog(), /\[shortcut\] 已注册 5 个转换热键/);
  });
});

test('a duplicate and an unparsable accelerator are reported, the rest register', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const answer = await invoke(session.driver, 'apply_convert_shortcuts', {
      bindings: [
        { format: 'word', accelerator: 'CmdOrCtrl+Alt+Digit1' },
        { format: 'pdf', accelerator: 'Control+Alt+Digit1' },
        { format: 'image', accelerator: 'CmdOrCtrl+Alt+Foo' },
        { format: 'excel', accelerator: 'Super+Alt+Digit1' },
      ],
    });
    assert.equal(answer.ok, true);
    assert.deepEqual(
      answer.value.map((r) => [r.format, r.ok]),
      [
        ['word', true],
        ['pdf', false],
        ['image', false],
        ['excel', true],
      ],
    );
    await collectEvents(session.driver, 'convert-shortcut');
    await pressKeys('super+alt+1');
    await waitFor(async () => (await readEvents(session.driver, 'convert-shortcut'))?.length === 1, {
      what: 'convert-shortcut',
    });
    assert.deepEqual(await readEvents(session.driver, 'convert-shortcut'), ['excel']);
  });
});

// The X keyboard layout, set and restored for the whole screen.
async function setLayout(...args) {
  await check('setxkbmap', args);
}

async function currentLayout() {
  const query = await check('setxkbmap', ['-query']);
  return ['layout', 'variant', 'model']
    .map((field) => [field, query.match(new RegExp(`^${field}:\\s*(\\S+)`, 'm'))?.[1]])
    .filter(([, value]) => value)
    .flatMap(([field, value]) => [`-${field}`, value]);
}

// The US keymap with two keys swapped at the keycode level: the key at the
// QWERTY Q place (AD01) now sends keycode 38 and the one at the A place
// (AC01) keycode 24, as another keyboard's keycodes would.
const movedKeys = `xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" <AD01> = 38; <AC01> = 24; };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
  xkb_geometry { include "pc(pc105)" };
};
`;

// Control+Alt and an X keycode, the key a person presses whatever it types.
const pressKeycode = (code) => check('xdotool', ['key', '--clearmodifiers', `ctrl+alt+${code}`]);

async function pressedFormats(driver, codes) {
  await collectEvents(driver, 'convert-shortcut');
  for (const code of codes) await pressKeycode(code);
  await waitFor(async () => {
    const seen = (await readEvents(driver, 'convert-shortcut')) ?? [];
    if (seen.length !== codes.length) throw new Error(`seen ${JSON.stringify(seen)}`);
    return true;
  }, { what: `${codes.length} convert-shortcut events` });
  return readEvents(driver, 'convert-shortcut');
}

// Keycodes under evdev: 24 is the key at the QWERTY Q place, 38 the A place,
// 10-14 the digits 1-5 of the top row.
test('letter hotkeys stay on their physical keys under AZERTY, Russian and moved keycodes', async (t) => {
  await copyText('开始');
  const restore = await currentLayout();
  await setLayout('fr');
  t.after(() => setLayout(...restore));
  await withSession(t, async (session) => {
    const { driver } = session;
    const letters = [
      { format: 'word', accelerator: 'Control+Alt+KeyQ' },
      { format: 'pdf', accelerator: 'Control+Alt+KeyA' },
    ];
    const registered = (bindings) => ({
      ok: true,
      value: bindings.map(({ format, accelerator }) => ({ format, accelerator, ok: true, error: null })),
    });

    await t.test('AZERTY: KeyQ is the key labelled A, not the key that types q', async () => {
      assert.deepEqual(await invoke(driver, 'apply_convert_shortcuts', { bindings: letters }), registered(letters));
      assert.deepEqual(await pressedFormats(driver, [24, 38]), ['word', 'pdf']);
    });

    await t.test('Russian: the five defaults and a letter register and fire', async () => {
      await setLayout('ru');
      const bindings = [...defaults, { format: 'pptx', accelerator: 'CmdOrCtrl+Alt+KeyA' }];
      assert.deepEqual(await invoke(driver, 'apply_convert_shortcuts', { bindings }), registered(bindings));
      assert.deepEqual(await pressedFormats(driver, [10, 11, 12, 13, 14, 38]), [
        'word', 'pdf', 'image', 'excel', 'md', 'pptx',
      ]);
    });

    await t.test('a keymap that moves the keys: the hotkeys follow them', async () => {
      await setLayout('us');
      assert.deepEqual(await invoke(driver, 'apply_convert_shortcuts', { bindings: letters }), registered(letters));
      assert.deepEqual(await pressedFormats(driver, [24, 38]), ['word', 'pdf']);
      await check('xkbcomp', ['-w', '0', '-', process.env.DISPLAY], { input: movedKeys });
      // Until the program has taken the new keymap, 38 is still the A key.
      await collectEvents(driver, 'convert-shortcut');
      await waitFor(async () => {
        await pressKeycode(38);
        return (await readEvents(driver, 'convert-shortcut')).at(-1) === 'word';
      }, { what: 'keycode 38 to be the Q key', interval: 200 });
      assert.deepEqual(await pressedFormats(driver, [24, 38]), ['pdf', 'word']);
    });
  });
});
