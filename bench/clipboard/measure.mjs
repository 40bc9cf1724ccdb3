// Runs inside a desktop session (run.sh). Copy → "clipboard-detected": the
// time from starting xclip to the page's listener running, as the page's
// clock reads it (one system clock for both), against the floor: the text
// read at the owner-change notice (bench/floors/clipboard.c), which watches
// the same copies at the same time, so every copy is one pair.
import { copyText, startSession, waitFor } from '../../tests/e2e/lib/index.mjs';
import { copyRows, watchCopiesWithFloor } from '../lib/copies.mjs';
import { automationLabel, keep, pairCount, printRows, sleep } from '../lib/figures.mjs';

const copies = Math.max(pairCount, Number(process.argv[2] ?? 20));

const floor = watchCopiesWithFloor();

await floor.ready();
const session = await startSession('bench clipboard');
const program = [];
const floorLatency = [];
try {
  const { driver } = session;
  // Nothing but the event is wanted: no reminder windows in the way.
  await driver.executeAsyncScript(
    `const done = arguments[0];
     window.__norvuBench = [];
     Promise.resolve(window.__NORVU_IPC__.listen('clipboard-detected', () => window.__norvuBench.push(Date.now())))
       .then(() => window.__NORVU_IPC__.invoke('set_app_settings', { settings: [true, false, false] }))
       .then(() => done(null), (e) => done(String(e)));`,
  );

  for (let i = 0; i < copies; i++) {
    const before = await driver.executeScript('return window.__norvuBench.length');
    const readsBefore = floor.count;
    const start = Date.now();
    await copyText(`# 第 ${i} 次\n\n- 一点\n- 两点 ${Math.random()}\n`);
    const arrived = await waitFor(
      async () => {
        const times = await driver.executeScript('return window.__norvuBench.slice(arguments[0])', before);
        return times.length ? times[0] : null;
      },
      { timeout: 5000, what: `copy ${i} detected` },
    );
    program.push(arrived - start);
    floorLatency.push(await floor.latency(readsBefore, start, `copy ${i}`));
    // Let a varying part of a poll pass, so copies land anywhere in the cycle.
    await sleep(200 + Math.floor(Math.random() * 500));
  }
} finally {
  await session.stop();
  floor.stop();
}

keep('clipboard', { program, floor: floorLatency });
printRows(`clipboard: ${automationLabel()} against bench/floors/clipboard.c`, copyRows('copy → "clipboard-detected"', program, floorLatency), [`${copies} copies by xclip, each seen by both at once; the floor's figure is floored at 1 ms for the ratio`]);
