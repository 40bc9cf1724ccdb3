// Runs inside a desktop session (run.sh). The main panel asks
// get_app_version every 200 ms throughout; each round copies a fresh 50 MB
// item and waits until the page has it by the event and by
// get_latest_clipboard, as the workspace asks for it. Figures: the longest
// answer of each round (and of a quiet stretch before it, the same panel
// with nothing copied), then get_latest_clipboard of the item against the
// floor window's page taking as many bytes by GET and decoding them.
import { copyText, startSession, waitFor } from '../../tests/e2e/lib/index.mjs';
import { automationLabel, interleave, keep, pairCount, printRows, row, sleep } from '../lib/figures.mjs';
import { startFloorWindow } from '../lib/floor.mjs';

const rounds = Math.max(1, Number(process.argv[2] ?? 3));
const line = '- 第二点 **重点** 0123456789 abcdefghijklmnopqrstuvwxyz\n';
const lines = Math.ceil((50 << 20) / Buffer.byteLength(line));
const itemOf = (i) => `# 回答 ${i}\n\n${line.repeat(lines)}`;
const itemBytes = Buffer.byteLength(itemOf(0));

const poller = `
  window.__bigclip = { answers: [], running: true, events: [] };
  window.__NORVU_IPC__.listen('clipboard-detected', (e) => window.__bigclip.events.push([performance.now(), e.payload.content.length]));
  (async () => {
    while (window.__bigclip.running) {
      const start = performance.now();
      await window.__NORVU_IPC__.invoke('get_app_version');
      window.__bigclip.answers.push([start, performance.now() - start]);
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  })();`;
const longestSince = `
  const [since] = arguments;
  const took = window.__bigclip.answers.filter(([at]) => at >= since).map(([, ms]) => ms);
  return { longest: Math.max(0, ...took), count: took.length };`;
const readLatest = `
  const [length, done] = arguments;
  const start = performance.now();
  window.__NORVU_IPC__.invoke('get_latest_clipboard').then((item) => {
    const ms = performance.now() - start;
    done(item && item.content.length === length ? { ms } : { error: 'got ' + (item ? item.content.length : 'nothing') });
  }, (e) => done({ error: String(e) }));`;
const floorGet = `
  const start = performance.now();
  const response = await fetch('app://localhost/bytes?size=${itemBytes}');
  const text = new TextDecoder().decode(await response.arrayBuffer());
  if (text.length === 0) throw new Error('nothing read');
  return performance.now() - start;`;

const session = await startSession('bench bigclip');
const floorWindow = await startFloorWindow();
const figures = { quiet: [], detected: [], detectedMs: [], latest: null, rounds: [] };
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: 120000 });
  // Listening on, no reminder: the main panel alone takes the item.
  await driver.executeAsyncScript(`const done = arguments[0];
    window.__NORVU_IPC__.invoke('set_app_settings', { settings: [true, false, false] }).then(() => done(), () => done());`);
  await copyText('开始');
  await driver.executeScript(poller);
  for (let i = 0; i < rounds; i++) {
    const quietFrom = await driver.executeScript('return performance.now()');
    await sleep(3000);
    figures.quiet.push((await driver.executeScript(longestSince, quietFrom)).longest);
    const text = itemOf(i);
    const from = await driver.executeScript('return performance.now()');
    const round = { from: Date.now() };
    await copyText(text);
    // In by the event and by a read; then a moment for what follows it.
    const arrived = await waitFor(async () => driver.executeScript(
      'const [since, length] = arguments; const e = window.__bigclip.events.find(([at, n]) => at >= since && n === length); return e ? e[0] : null;',
      from, text.length), { what: `item ${i} detected`, timeout: 120000 });
    const read = await driver.executeAsyncScript(readLatest, text.length);
    if (read.error) throw new Error(`get_latest_clipboard: ${read.error}`);
    await sleep(2000);
    figures.detected.push((await driver.executeScript(longestSince, from)).longest);
    figures.detectedMs.push(arrived - from);
    figures.rounds.push({ ...round, to: Date.now() });
  }
  const length = itemOf(rounds - 1).length;
  // One unmeasured pair: caches and the JIT warm.
  await driver.executeAsyncScript(readLatest, length);
  await floorWindow.call(floorGet);
  figures.latest = await interleave(pairCount, async () => {
    const read = await driver.executeAsyncScript(readLatest, length);
    if (read.error) throw new Error(`get_latest_clipboard: ${read.error}`);
    return read.ms;
  }, () => floorWindow.call(floorGet));
  figures.afterReads = (await driver.executeScript(longestSince, 0)).count;
  await driver.executeScript('window.__bigclip.running = false;');
} finally {
  await floorWindow.stop();
  await session.stop();
}
// With bench/lib/loop_probe.c preloaded: each process's longest main-loop
// stall that began within a round (from the copy to the end of the round).
const probed = process.env.NORVU_LOOP_PROBE ? session.readProgramLog() : '';
figures.stalls = {};
for (const [, name, ms, at] of probed.matchAll(/^\[loop-probe\] (\S+ \d+) gap (\d+) ms, from (\d+)$/gm)) {
  const i = figures.rounds.findIndex((r) => Number(at) >= r.from && Number(at) <= r.to);
  if (i < 0) continue;
  (figures.stalls[name] ??= figures.rounds.map(() => 0))[i] = Math.max(figures.stalls[name][i], Number(ms));
}

keep('bigclip', figures);
const ms = (v) => `${v.toFixed(0)} ms`;
console.log(`-- bigclip: ${automationLabel()}, a ${(itemBytes / 1048576).toFixed(1)} MiB Markdown item`);
console.log(`   longest get_app_version answer (asked every 200 ms from the main panel), per round:`);
for (let i = 0; i < rounds; i++) {
  console.log(`   round ${i}: quiet ${ms(figures.quiet[i])}; while detected and read ${ms(figures.detected[i])} (event ${ms(figures.detectedMs[i])} after the copy)`);
}
console.log(`   longest of all rounds while detected and read: ${ms(Math.max(...figures.detected))}`);
for (const [name, longest] of Object.entries(figures.stalls)) {
  console.log(`   longest main-loop stall of ${name} (pid; over ${process.env.NORVU_LOOP_PROBE} ms), per round: ${longest.map(ms).join(', ')}`);
}
printRows('get_latest_clipboard of the item vs the same bytes by a bare scheme GET + TextDecoder (floor window)', [
  row('get_latest_clipboard (50 MB)', figures.latest.program, figures.latest.floor, { digits: 0 }),
]);
