// The foundation as a person meets it: the panel on screen, the bridge's
// answers and refusals, close and second-launch roads, and frames that must
// not reach the bridge.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  alive,
  findWindows,
  focusedWindow,
  invoke,
  nextFrames,
  screenshot,
  startSecondInstance,
  startSession,
  waitFor,
  withSession,
} from './lib/index.mjs';
import { panelTitle, requestPanelClose, visiblePanel, waitPanelHidden } from './lib/panel.mjs';

const screen = { width: 1280, height: 800 };

describe('the main panel at start', () => {
  let session;
  before(async () => {
    session = await startSession('main panel at start');
  });
  after(() => session?.stop());

  test('appears centred, 900×680, titled NV畅格, on its own route', async () => {
    const panel = await visiblePanel();
    await screenshot(session.driver, session.artifact('main-panel.png'));
    assert.deepEqual(
      { width: panel.width, height: panel.height },
      { width: 900, height: 680 },
    );
    assert.ok(Math.abs(panel.x - (screen.width - 900) / 2) <= 1, `x = ${panel.x}`);
    assert.ok(Math.abs(panel.y - (screen.height - 680) / 2) <= 1, `y = ${panel.y}`);
    assert.equal(await session.driver.getTitle(), panelTitle);
    assert.equal(await session.driver.getCurrentUrl(), 'app://localhost/index.html#/convert-panel');
    assert.equal(await session.driver.executeScript('return window.__NORVU_IPC__.label'), 'convert-panel');
  });

  test('get_app_version answers 1.0.4', async () => {
    assert.deepEqual(await invoke(session.driver, 'get_app_version'), { ok: true, value: '1.0.4' });
    assert.deepEqual(await invoke(session.driver, 'get_app_version', {}), { ok: true, value: '1.0.4' });
  });

  test('names that are not commands are refused by name', async () => {
    for (const name of ['no_such_command', 'GET_APP_VERSION', 'get_app_version ']) {
      assert.deepEqual(
        await invoke(session.driver, name, {}),
        { ok: false, error: `command ${name} not found` },
        `command name ${JSON.stringify(name)}`,
      );
    }
  });

  test('arguments a command cannot read are refused with the key and the reason', async () => {
    // Refused before any body runs, so none of these touches a file.
    const cases = [
      ['open_convert_panel', { autoParseLink: 'true' }, 'autoParseLink'],
      ['restore_float_notify_position', { x: 3000000000, y: 0 }, 'x'],
      ['open_path', { path: 42 }, 'path'],
      ['reveal_path', {}, 'path'],
      ['save_downloaded_file', { fileName: 'a.docx', bytes: 'not bytes' }, 'bytes'],
      ['save_downloaded_file', { fileName: 'a.docx', bytes: [1, 2, 300] }, 'bytes'],
    ];
    for (const [cmd, args, key] of cases) {
      const answer = await invoke(session.driver, cmd, args);
      const expected = `invalid args \`${key}\` for command \`${cmd}\`: `;
      assert.equal(answer.ok, false, `${cmd} ${JSON.stringify(args)} was accepted`);
      assert.ok(
        typeof answer.error === 'string' && answer.error.startsWith(expected) && answer.error.length > expected.length,
        `${cmd} ${JSON.stringify(args)}: ${JSON.stringify(answer.error)}`,
      );
    }
  });
});

describe('closing and launching again', () => {
  test('a close request hides the panel and the program keeps running', (t) =>
    withSession(t, async (session) => {
      const [pid] = await waitFor(() => session.programPids().length === 1 && session.programPids(), {
        what: 'one program process',
      });
      const panel = await requestPanelClose();
      await waitPanelHidden();
      // The page lives in the program: an answer from it means the program is still up.
      assert.deepEqual(await invoke(session.driver, 'get_app_version'), { ok: true, value: '1.0.4' });
      assert.ok(alive(pid), 'the program process is still there');
      const hidden = (await findWindows({ name: panelTitle, all: true })).find((w) => w.id === panel.id);
      assert.equal(hidden?.mapState, 'IsUnMapped', 'the panel window still exists, unmapped');
    }));

  test('a second launch brings the hidden panel forward, exits 0 and leaves one process', (t) =>
    withSession(t, async (session) => {
      const [pid] = await waitFor(() => session.programPids().length === 1 && session.programPids(), {
        what: 'one program process',
      });
      const closed = await requestPanelClose();
      await waitPanelHidden();
      const second = await startSecondInstance(session);
      assert.equal(second.code, 0, `second launch output:\n${second.output}`);
      const panel = await visiblePanel();
      assert.equal(panel.id, closed.id, 'the same panel comes back');
      assert.deepEqual([panel.width, panel.height], [900, 680]);
      await waitFor(async () => (await focusedWindow()) === panel.id, { what: 'the panel to have the focus' });
      assert.deepEqual(session.programPids(), [pid]);
      await screenshot(session.driver, session.artifact('after-second-launch.png'));
    }));

  test('a second launch with the panel on screen exits 0 and changes nothing', (t) =>
    withSession(t, async (session) => {
      const before = await visiblePanel();
      const [pid] = await waitFor(() => session.programPids().length === 1 && session.programPids(), {
        what: 'one program process',
      });
      const second = await startSecondInstance(session);
      assert.equal(second.code, 0, `second launch output:\n${second.output}`);
      assert.deepEqual(session.programPids(), [pid]);
      assert.deepEqual(await visiblePanel(), before);
    }));
});

describe('embedded frames', () => {
  let session;
  before(async () => {
    session = await startSession('embedded frames');
  });
  after(() => session?.stop());

  test('a cross-origin frame reaches no command, with or without a guessed token', async () => {
    const { driver } = session;
    // The frame tries to post straight to the message handler the bootstrap
    // uses, in the shapes a forger would try, and records whatever comes
    // back (or that there was no handler to post to).
    const frameScript = `
      const record = { ipc: typeof window.__NORVU_IPC__, handler: false, settled: [], thrown: [] };
      window.__record = record;
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norvu;
      record.handler = !!handler;
      const request = (fields) => JSON.stringify({ k: 'invoke', c: 'get_app_version', a: {}, ...fields });
      const forged = [
        request({}),
        request({ t: '' }),
        request({ t: '0'.repeat(64) }),
        request({ t: 'f'.repeat(64), c: 'exit_app' }),
        JSON.stringify({ k: 'mark', n: 'first-paint' }),
        { k: 'invoke', c: 'get_app_version', a: {} },
      ];
      for (const message of forged) {
        try {
          Promise.resolve(handler.postMessage(message)).then(
            (value) => record.settled.push({ fulfilled: true, value: value == null ? null : String(value) }),
            (error) => record.settled.push({ fulfilled: false, error: String(error) }));
        } catch (error) {
          record.thrown.push(String(error));
        }
      }`;
    const html = `<!doctype html><meta charset="utf-8"><script>${frameScript}</script>`;
    await driver.executeScript(
      `const frame = document.createElement('iframe');
       frame.id = 'forger';
       frame.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(arguments[0]);
       document.body.appendChild(frame);`,
      html,
    );
    const frame = await driver.findElement({ id: 'forger' });
    await driver.switchTo().frame(frame);
    const sent = await waitFor(() => driver.executeScript('return window.__record ?? null'), {
      what: 'the frame to run its script',
    });
    assert.equal(sent.ipc, 'undefined', 'the bridge global is not defined in the frame');
    assert.equal(sent.handler, false, 'the message handler a forger would use is not in the frame');
    assert.equal(sent.thrown.length, 6, 'every post found no handler');
    await driver.switchTo().defaultContent();

    // Messages are handled in order: once the top frame's own call is
    // answered, the forged ones (sent before it) have been handled too.
    assert.deepEqual(await invoke(driver, 'get_app_version'), { ok: true, value: '1.0.4' });
    await nextFrames(driver);
    await driver.switchTo().frame(await driver.findElement({ id: 'forger' }));
    const seen = await driver.executeScript('return window.__record');
    await driver.switchTo().defaultContent();
    // A refusal may come back; a result never.
    const answered = seen.settled.filter((s) => {
      if (!s.fulfilled || s.value === null) return false;
      try {
        return JSON.parse(s.value)?.ok !== false;
      } catch {
        return true;
      }
    });
    assert.deepEqual(answered, [], `no forged message may get a result: ${JSON.stringify(seen)}`);
    assert.equal(session.programPids().length, 1, 'the forged exit_app did nothing');
  });
});
