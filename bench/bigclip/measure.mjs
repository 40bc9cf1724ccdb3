// Runs inside a desktop session (run.sh). The main panel asks
// get_app_version every 10 ms throughout; each round copies a fresh 50 MB
// item of one shape (tests/e2e/lib/bigAnswers.mjs) and measures two phases:
// "detected", from the copy until the panel has the event and its preview
// has settled, and "read", while get_latest_clipboard answers the item, as
// the workspace asks for it at start. Figures: the longest answer of each
// phase (and of a quiet stretch before it, the same panel with nothing
// copied), then get_latest_clipboard of the item against the floor window's
// page taking as many bytes by GET and decoding them.
import { bigAnswer, bigAnswerShapes } from '../../tests/e2e/lib/bigAnswers.mjs';
import { copyText, startSession, waitFor } from '../../tests/e2e/lib/index.mjs';
import { automationLabel, interleave, keep, pairCount, printRows, row, sleep } from '../lib/figures.mjs';
import { startFloorWindow } from '../lib/floor.mjs';

const rounds = Math.max(1, Number(process.argv[2] ?? 3));
const shapes = process.argv.length > 3 ? process.argv.slice(3) : bigAnswerShapes;
const itemOf = (shape, i) => bigAnswer(shape, { tag: ` ${i}` });
// BIGCLIP_VIEW=none: the page reloaded on a route with no view, so the
// figures are the bridge's and the native side's alone, without the preview.
const noView = process.env.BIGCLIP_VIEW === 'none';
// BIGCLIP_REMINDER=1: the reminder on, as a person's settings start: its
// window is made at the first item, and its page asks for the item as it starts.
const reminder = process.env.BIGCLIP_REMINDER === '1';
// BIGCLIP_STYLE='css': a style sheet put into the panel's page before the
// copies, to try a change of the preview's styles without a build.
const style = process.env.BIGCLIP_STYLE ?? '';

const poller = `
  window.__bigclip = { answers: [], running: true, events: [] };
  window.__NORVU_IPC__.listen('clipboard-detected', (e) => window.__bigclip.events.push([performance.now(), e.payload.content.length]));
  (async () => {
    while (window.__bigclip.running) {
      const start = performance.now();
      await window.__NORVU_IPC__.invoke('get_app_version');
      window.__bigclip.answers.push([start, performance.now() - start]);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();`;
// The longest answer that was under way at any moment of [since, until).
const longestWithin = `
  const [since, until] = arguments;
  const took = window.__bigclip.answers.filter(([at, ms]) => at + ms >= since && at < until).map(([, ms]) => ms);
  return { longest: Math.max(0, ...took), count: took.length };`;
const readLatest = `
  const [length, done] = arguments;
  const start = performance.now();
  window.__NORVU_IPC__.invoke('get_latest_clipboard').then((item) => {
    const end = performance.now();
    done(item && item.content.length === length ? { start, end, ms: end - start } : { error: 'got ' + (item ? item.content.length : 'nothing') });
  }, (e) => done({ error: String(e) }));`;
// The preview's notice of a cut answer is there, and its blocks stopped coming.
const previewSize = `
  const preview = document.querySelector('.md-preview');
  return document.querySelector('.md-preview-more') && preview ? preview.childNodes.length : null;`;

async function previewSettled(driver) {
  if (noView) return sleep(2000);
  let last = -1;
  return waitFor(async () => {
    const size = await driver.executeScript(previewSize);
    const settled = size !== null && size === last;
    last = size;
    return settled || null;
  }, { what: 'the preview settled', timeout: 120000, interval: 1000 });
}

const session = await startSession('bench bigclip');
const floorWindow = await startFloorWindow();
const figures = { shapes: {}, latest: {} };
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: 120000 });
  // Listening on, no reminder unless asked: the main panel alone takes the item.
  await driver.executeAsyncScript(`const [reminder, done] = arguments;
    window.__NORVU_IPC__.invoke('set_app_settings', { settings: [true, reminder, false] }).then(() => done(), () => done());`, reminder);
  await copyText('开始');
  if (noView) {
    await driver.executeScript("location.hash = '#/measure'; location.reload();");
    await waitFor(async () => (await driver.executeScript('return location.hash === "#/measure" && document.readyState === "complete" && !!window.__NORVU_IPC__')) || null, { what: 'the reloaded page' });
  }
  if (style) await driver.executeScript('const sheet = document.createElement("style"); sheet.textContent = arguments[0]; document.head.append(sheet);', style);
  await driver.executeScript(poller);
  const now = () => driver.executeScript('return performance.now()');
  for (const shape of shapes) {
    const seen = (figures.shapes[shape] = { bytes: Buffer.byteLength(itemOf(shape, 0)), quiet: [], detected: [], read: [], eventMs: [], readMs: [], rounds: [] });
    for (let i = 0; i < rounds; i++) {
      const quietFrom = await now();
      await sleep(3000);
      seen.quiet.push((await driver.executeScript(longestWithin, quietFrom, await now())).longest);
      const text = itemOf(shape, i);
      const round = { from: Date.now() };
      const from = await now();
      await copyText(text);
      const arrived = await waitFor(async () => driver.executeScript(
        'const [since, length] = arguments; const e = window.__bigclip.events.find(([at, n]) => at >= since && n === length); return e ? e[0] : null;',
        from, text.length), { what: `${shape} item ${i} detected`, timeout: 120000 });
      await previewSettled(driver);
      const settled = await now();
      round.read = Date.now();
      const read = await driver.executeAsyncScript(readLatest, text.length);
      if (read.error) throw new Error(`get_latest_clipboard: ${read.error}`);
      round.to = Date.now();
      seen.detected.push((await driver.executeScript(longestWithin, from, settled)).longest);
      seen.read.push((await driver.executeScript(longestWithin, read.start, read.end)).longest);
      seen.eventMs.push(arrived - from);
      seen.readMs.push(read.ms);
      seen.rounds.push(round);
      // The page lets go of the item before the next one.
      await sleep(1000);
    }
    const length = itemOf(shape, rounds - 1).length;
    // One unmeasured pair: caches and the JIT warm.
    await driver.executeAsyncScript(readLatest, length);
    const floorGet = `
      const start = performance.now();
      const response = await fetch('app://localhost/bytes?size=${seen.bytes}');
      const text = new TextDecoder().decode(await response.arrayBuffer());
      if (text.length === 0) throw new Error('nothing read');
      return performance.now() - start;`;
    await floorWindow.call(floorGet);
    figures.latest[shape] = await interleave(pairCount, async () => {
      const read = await driver.executeAsyncScript(readLatest, length);
      if (read.error) throw new Error(`get_latest_clipboard: ${read.error}`);
      return read.ms;
    }, () => floorWindow.call(floorGet));
  }
  await driver.executeScript('window.__bigclip.running = false;');
} finally {
  await floorWindow.stop();
  await session.stop();
}
// With bench/lib/loop_probe.c preloaded: each process's longest main-loop
// stall that began within each phase of a round.
const probed = process.env.NORVU_LOOP_PROBE ? session.readProgramLog() : '';
const stalls = {};
for (const [, name, ms, at] of probed.matchAll(/^\[loop-probe\] (\S+ \d+) gap (\d+) ms, from (\d+)$/gm)) {
  for (const [shape, seen] of Object.entries(figures.shapes)) {
    seen.rounds.forEach((r, i) => {
      const phase = Number(at) >= r.from && Number(at) < r.read ? 'detected' : Number(at) >= r.read && Number(at) <= r.to ? 'read' : null;
      if (!phase) return;
      const at2 = ((stalls[shape] ??= {})[name] ??= { detected: seen.rounds.map(() => 0), read: seen.rounds.map(() => 0) });
      at2[phase][i] = Math.max(at2[phase][i], Number(ms));
    });
  }
}
figures.stalls = stalls;

keep('bigclip', figures);
const ms = (v) => `${v.toFixed(0)} ms`;
console.log(`-- bigclip: ${automationLabel()}, 50 MB Markdown items of the shapes ${shapes.join(', ')}${noView ? ', on a page with no view (no preview)' : ''}${reminder ? ', the reminder on' : ''}${style ? `, with the style ${JSON.stringify(style)}` : ''}`);
console.log('   longest get_app_version answer (asked every 10 ms from the main panel), per round:');
for (const [shape, seen] of Object.entries(figures.shapes)) {
  console.log(`   ${shape} (${(seen.bytes / 1048576).toFixed(1)} MiB):`);
  for (let i = 0; i < seen.detected.length; i++) {
    console.log(`     round ${i}: quiet ${ms(seen.quiet[i])}; while detected ${ms(seen.detected[i])} (event ${ms(seen.eventMs[i])} after the copy); while read ${ms(seen.read[i])} (get_latest_clipboard ${ms(seen.readMs[i])})`);
  }
  console.log(`     longest of all rounds: while detected ${ms(Math.max(...seen.detected))}, while read ${ms(Math.max(...seen.read))}`);
  for (const [name, longest] of Object.entries(stalls[shape] ?? {})) {
    console.log(`     longest main-loop stall of ${name} (pid; over ${process.env.NORVU_LOOP_PROBE} ms), per round: detected ${longest.detected.map(ms).join(', ')}; read ${longest.read.map(ms).join(', ')}`);
  }
}
printRows('get_latest_clipboard of the item vs the same bytes by a bare scheme GET + TextDecoder (floor window)',
  Object.entries(figures.latest).map(([shape, latest]) => row(`get_latest_clipboard (${shape})`, latest.program, latest.floor, { digits: 0 })));
