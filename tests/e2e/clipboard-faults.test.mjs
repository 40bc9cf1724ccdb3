// Clipboard owners that misbehave: one that never answers, one that offers
// 50 MB, one that offers 200 MB. Throughout, the window keeps answering the page (a heartbeat of
// bridge round trips, which the main thread serves), and a new copy is read
// at once. The bounds here catch a window held for the length of a transfer
// or a time-out (seconds); how short the longest pause is, is a measurement:
// it is written to the artifact and reported, never asserted against a target.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { bigAnswer } from './lib/bigAnswers.mjs';
import { artifactsRoot, collectEvents, copyText, invoke, nextFrames, processesWith, readEvents, waitFor, withSession } from './lib/index.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const answer = '# 回答\n\n- 第一点\n- 第二点 **重点**\n';
// A never-answering owner used to hold the window for GTK's 30 s time-out.
const silentBound = 1000;
// A 50 MB item used to hold it for 6 to 9 s (and the panel's preview of it
// for minutes). On two busy cores a Debug build's longest round trip comes
// near a second from CPU contention alone, so the bound is set above that.
const bigBound = 3000;

function ownerBinary(name) {
  const out = path.join(artifactsRoot, name);
  execFileSync('cc', ['-O1', '-o', out, path.join(here, 'tools', `${name}.c`), '-lX11']);
  return out;
}

// An owner from tests/e2e/tools, once it owns the clipboard; `lines` are
// the lines it printed since.
async function owner(name, args = []) {
  const child = spawn(ownerBinary(name), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  child.lines = [];
  let out = '';
  child.stdout.setEncoding('utf8');
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const lines = out.split('\n');
      out = lines.pop();
      for (const line of lines) {
        if (line === 'owner') resolve();
        else child.lines.push(line);
      }
    });
    child.once('exit', (code) => reject(new Error(`${name} exited ${code}`)));
  });
  return child;
}

const silentOwner = () => owner('silent_owner');

// The program's peak resident size, and the anonymous memory of all the
// processes of its session (web processes included) now, in bytes.
function memoryOf(session) {
  const field = (pid, name) => {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      return Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0) * 1024;
    } catch {
      return 0; // gone meanwhile
    }
  };
  const [program] = session.programPids();
  return {
    peak: field(program, 'VmHWM'),
    anon: processesWith(session.marker).reduce((sum, pid) => sum + field(pid, 'RssAnon'), 0),
  };
}

// The lengths of the clipboard-detected contents the page got, not the
// contents: a huge one back through WebDriver would take longer than the test.
const detectedLengths = (driver) =>
  driver.executeScript("return (window.__norvuE2eEvents['clipboard-detected']?.payloads ?? []).map((p) => p.content.length);");

// Bridge round trips one after another; the longest one is the longest the
// window kept the page waiting.
const startHeartbeat = `
  window.heartbeat = { longest: 0, beats: 0, running: true };
  (async () => {
    while (window.heartbeat.running) {
      const start = performance.now();
      await window.__NORVU_IPC__.invoke('get_app_version');
      const took = performance.now() - start;
      window.heartbeat.longest = Math.max(window.heartbeat.longest, took);
      window.heartbeat.beats++;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();`;
const stopHeartbeat = 'window.heartbeat.running = false; return window.heartbeat;';

async function detected(driver, count, timeout) {
  return waitFor(async () => {
    const events = await readEvents(driver, 'clipboard-detected');
    return events && events.length >= count ? events : null;
  }, { what: `clipboard-detected #${count}`, timeout });
}

test('a clipboard owner that never answers stalls neither the window nor the next copy', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    assert.deepEqual(await invoke(driver, 'set_app_settings', { settings: [true, false, false] }), { ok: true, value: null });
    await collectEvents(driver, 'clipboard-detected');
    await driver.executeScript(startHeartbeat);
    const owner = await silentOwner();
    try {
      // Two watcher polls against the silent owner, then a real copy.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const copied = Date.now();
      await copyText(answer);
      const events = await detected(driver, 1, 5000);
      const seen = { detectedAfterMs: Date.now() - copied, heartbeat: await driver.executeScript(stopHeartbeat) };
      fs.writeFileSync(session.artifact('faults-silent-owner.json'), JSON.stringify(seen, null, 2));
      assert.deepEqual(events, [{ content: answer, kind: 'markdown' }]);
      assert.ok(seen.heartbeat.longest < silentBound, `the window kept the page waiting ${seen.heartbeat.longest} ms`);
    } finally {
      owner.kill('SIGKILL');
    }
  });
});

test('a 200 MB clipboard text is read no further than its bound nor emitted, memory stays bounded, and the next copy is detected', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    assert.deepEqual(await invoke(driver, 'set_app_settings', { settings: [true, false, false] }), { ok: true, value: null });
    await collectEvents(driver, 'clipboard-detected');
    const before = memoryOf(session);
    const huge = await owner('incr_owner', [String(200 * 1000 * 1000)]);
    try {
      // The watcher reads at the change of owner: until it gives up, or has it all.
      await waitFor(() => /\[clipboard\] 读取失败/.test(session.readProgramLog()) || huge.lines.includes('complete'), {
        what: 'the read of the 200 MB text to end',
        timeout: 60000,
      });
      const during = memoryOf(session);
      await copyText(answer);
      const lengths = await waitFor(async () => {
        const seen = await detectedLengths(driver);
        return seen.includes(answer.length) ? seen : null;
      }, { what: 'the next copy detected', timeout: 30000 });
      await waitFor(() => huge.lines.find((line) => line.startsWith('served ')), { what: 'the owner let go' });
      const served = Number(huge.lines.find((line) => line.startsWith('served ')).slice('served '.length));
      const logged = session.readProgramLog().match(/^\[clipboard\] 读取失败.*$/gm) ?? [];
      const MiB = 1 << 20;
      const seen = { lengths, servedMiB: served / MiB, before, during, grownMiB: { peak: (during.peak - before.peak) / MiB, anon: (during.anon - before.anon) / MiB }, logged };
      fs.writeFileSync(session.artifact('faults-huge-item.json'), JSON.stringify(seen, null, 2));
      assert.deepEqual(lengths, [answer.length], 'only the next copy reached the page');
      assert.equal(logged.length, 1, 'one failed read, logged once');
      assert.match(logged[0], /第1次\): .*64 MiB/);
      // Read up to the bound, once: never the rest, and not again while it stays.
      assert.ok(served < 100 * MiB, `the owner served ${seen.servedMiB.toFixed(0)} MiB`);
      assert.ok(seen.grownMiB.peak < 160, `the program's peak grew by ${seen.grownMiB.peak.toFixed(0)} MiB`);
      assert.ok(seen.grownMiB.anon < 160, `the session's memory grew by ${seen.grownMiB.anon.toFixed(0)} MiB`);
    } finally {
      huge.kill('SIGKILL');
    }
  });
});

test('a 50 MB clipboard item reaches the page whole, by answer and by event, while the window keeps answering', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    assert.deepEqual(await invoke(driver, 'set_app_settings', { settings: [true, false, false] }), { ok: true, value: null });
    // The page reloaded with a route that shows no view: what is measured is
    // the bridge and the native side, not what the workspace makes of a
    // 50 MB answer.
    await driver.executeScript("location.hash = '#/measure'; location.reload();");
    await waitFor(async () => (await driver.executeScript('return location.hash === "#/measure" && document.readyState === "complete" && !!window.__NORVU_IPC__')) || null, { what: 'the reloaded page' });
    await collectEvents(driver, 'clipboard-detected');
    const line = '- 第二点 **重点** 0123456789 abcdefghijklmnopqrstuvwxyz\n';
    const lines = Math.ceil((50 << 20) / Buffer.byteLength(line));
    const big = `# 回答\n\n${line.repeat(lines)}`;
    await driver.executeScript(startHeartbeat);
    await copyText(big);
    await driver.manage().setTimeouts({ script: 90000 });
    // The page asks for the item as its workspace does, and waits for the event.
    const got = await driver.executeAsyncScript(`
      const [length, done] = arguments;
      const started = performance.now();
      (async () => {
        for (;;) {
          const item = await window.__NORVU_IPC__.invoke('get_latest_clipboard');
          if (item && item.content && item.content.length >= length) {
            window.bigItem = item;
            break;
          }
          if (performance.now() - started > 60000) return done({ length: item && item.content ? item.content.length : 0 });
          await new Promise((resolve) => setTimeout(resolve, 200));
        }
        const answered = performance.now() - started;
        const events = window.__norvuE2eEvents['clipboard-detected'].payloads;
        while (!events.some((payload) => payload.content.length >= length)) {
          if (performance.now() - started > 60000) return done({ answeredMs: answered, events: events.length });
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        done({ answeredMs: answered, eventMs: performance.now() - started });
      })().catch((error) => done({ error: String(error) }));`, big.length);
    const heartbeat = await driver.executeScript(stopHeartbeat);
    // Compared whole in the page once the heartbeat is over: a 50 MB string
    // back through WebDriver would take longer than the test.
    const whole = await driver.executeScript(`
      const [line, lines] = arguments;
      const expected = '# 回答\\n\\n' + line.repeat(lines);
      const event = window.__norvuE2eEvents['clipboard-detected'].payloads.find((payload) => payload.content.length >= expected.length);
      return {
        answer: { same: window.bigItem.content === expected, kind: window.bigItem.kind },
        event: { same: !!event && event.content === expected, kind: event && event.kind },
      };`, line, lines);
    fs.writeFileSync(session.artifact('faults-big-item.json'), JSON.stringify({ bytes: Buffer.byteLength(big), got, heartbeat }, null, 2));
    assert.deepEqual(whole, { answer: { same: true, kind: 'markdown' }, event: { same: true, kind: 'markdown' } }, JSON.stringify(got));
    assert.ok(heartbeat.longest < bigBound, `the window kept the page waiting ${heartbeat.longest} ms`);
  });
});

// The main panel and its preview take a 50 MB answer of each shape: while
// it is detected and previewed, and while get_latest_clipboard answers it,
// no answer of the bridge takes over this long.
const previewBound = 100;
// The ordinary shape first: after the warm-up (of that shape too), each of
// its copies replaces a preview of thousands of small blocks, the costliest
// case; the long list after it replaces one as well.
const shapeChecks = ['ordinary', 'long-list'];

// Each bridge round trip, [start, took] in the page's time.
const startTimedHeartbeat = `
  window.heartbeat = { answers: [], running: true };
  (async () => {
    while (window.heartbeat.running) {
      const start = performance.now();
      await window.__NORVU_IPC__.invoke('get_app_version');
      window.heartbeat.answers.push([start, performance.now() - start]);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();`;
// The longest round trip under way at any moment of [since, until).
const longestWithin = `
  const [since, until] = arguments;
  return Math.max(0, ...window.heartbeat.answers.filter(([at, took]) => at + took >= since && at < until).map(([, took]) => took));`;
const now = (driver) => driver.executeScript('return performance.now()');

// Copies a 50 MB answer of `shape` and waits for the whole of its preview;
// then asks for it as the workspace does when it starts. The longest answer
// of each phase, and what the preview showed.
async function previewAndRead(session, shape, tag) {
  const { driver } = session;
  const big = bigAnswer(shape, { tag: ` ${tag}`, tail: 'TAIL-MARK\n' });
  // What the preview shows: the beginning up to a line end, its list items all there.
  const items = big.slice(0, big.lastIndexOf('\n', 256 * 1024)).match(/^- /gm).length;
  const from = await now(driver);
  await copyText(big);
  const shown = await waitFor(async () => {
    const seen = await driver.executeScript(`
      const preview = document.querySelector('.md-preview');
      const notice = document.querySelector('.md-preview-more');
      return preview && {
        heading: preview.querySelector('h1')?.textContent,
        items: preview.querySelectorAll('li').length,
        tail: preview.textContent.includes('TAIL-MARK'),
        notice: notice && notice.textContent,
      };`);
    return seen && seen.heading === `回答 ${tag}` && seen.items >= items ? seen : null;
  }, { what: `the whole beginning of ${tag} rendered`, timeout: 60000 });
  // Its last pass laid out and painted too.
  await nextFrames(driver);
  const settled = await now(driver);
  const read = await driver.executeAsyncScript(`
    const [done] = arguments;
    const start = performance.now();
    window.__NORVU_IPC__.invoke('get_latest_clipboard').then(
      (item) => done({ start, end: performance.now(), length: item && item.content.length }),
      (error) => done({ error: String(error) }));`);
  const longest = {
    detected: await driver.executeScript(longestWithin, from, settled),
    read: await driver.executeScript(longestWithin, read.start, read.end),
  };
  fs.writeFileSync(session.artifact(`faults-big-preview-${tag.replace(/ /g, '-')}.json`), JSON.stringify({ items, shown, read, longest }, null, 2));
  assert.deepEqual(shown, { heading: `回答 ${tag}`, items, tail: false, notice: '预览仅显示开头部分，转换使用完整内容' });
  assert.equal(read.length, big.length);
  return longest;
}

test('the main panel previews the beginning of a 50 MB answer of each shape, answering within 100 ms', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    assert.deepEqual(await invoke(driver, 'set_app_settings', { settings: [true, false, false] }), { ok: true, value: null });
    await driver.manage().setTimeouts({ script: 90000 });
    await driver.executeScript(startTimedHeartbeat);
    // The first 50 MB answer of a run costs more, whatever its shape: the
    // preview's code loads, and the page and the program first take that
    // much memory (on two busy cores, 0.1 s and some once 0.9 s). It is shown
    // once before, unmeasured; what is measured is each answer after it.
    await previewAndRead(session, shapeChecks[0], 'warm-up');
    for (const shape of shapeChecks) {
      await t.test(shape, async () => {
        // A moment the machine itself stalls can strike a copy; what the
        // program does strikes every copy. So a copy is tried again, up to
        // three, and fails the check only when none kept within the bound.
        const tries = [];
        for (const attempt of [1, 2, 3]) {
          const longest = await previewAndRead(session, shape, `${shape} ${attempt}`);
          tries.push(longest);
          if (longest.detected < previewBound && longest.read < previewBound) return;
        }
        const ms = (v) => `${v.toFixed(0)} ms`;
        assert.fail(`the longest answers, while detected and previewed / while get_latest_clipboard answered: ${tries.map((l) => `${ms(l.detected)} / ${ms(l.read)}`).join('; ')}`);
      });
    }
    await driver.executeScript('window.heartbeat.running = false;');
  });
});
