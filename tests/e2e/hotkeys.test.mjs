// System-wide conversion hotkeys, pressed as a person presses them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { collectEvents, invoke, pressKeys, readEvents, waitFor, withSession } from './lib/index.mjs';

const defaults = ['word', 'pdf', 'image', 'excel', 'md'].map((format, i) => ({
  format,
  accelerator: `CmdOrCtrl+Alt+Digit${i + 1}`,
}));

test('the five default hotkeys register and Ctrl+Alt+2 asks the panel for a PDF', async (t) => {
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
