// Runs inside a desktop session (run.sh). Copy → "clipboard-detected": the
// time from starting xclip to the page's listener running, as the page's
// clock reads it (one system clock for both), against the floor: the text
// read at the owner-change notice (bench/floors/clipboard.c), which watches
// the same copies at the same time, so every copy is one pair.
import { spawn } from 'node:child_process';
import { copyText, startSession, waitFor } from '../../tests/e2e/lib/index.mjs';
import { automationLabel, floorBinary, keep, pairCount, printRows, row, sleep } from '../lib/figures.mjs';

const copies = Math.max(pairCount, Number(process.argv[2] ?? 20));

const floor = spawn(floorBinary('clipboard'), [], { stdio: ['ignore', 'pipe', 'ignore'] });
const floorReads = [];
let floorOut = '';
let floorReady = false;
floor.stdout.setEncoding('utf8');
floor.stdout.on('data', (chunk) => {
  floorOut += chunk;
  // Whole lines only; a line cut between chunks waits for its end.
  const end = floorOut.lastIndexOf('\n') + 1;
  for (const line of floorOut.slice(0, end).split('\n')) {
    if (line === 'ready') floorReady = true;
    const match = line.match(/^read ([\d.]+) \d+$/);
    if (match) floorReads.push(Number(match[1]));
  }
  floorOut = floorOut.slice(end);
});

await waitFor(() => floorReady, { timeout: 10000, what: 'the floor watching the clipboard' });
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
    const readsBefore = floorReads.length;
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
    await waitFor(() => floorReads.length > readsBefore, { timeout: 2000, what: `copy ${i} read by the floor` });
    floorLatency.push(floorReads[readsBefore] - start);
    // Let a varying part of a poll pass, so copies land anywhere in the cycle.
    await sleep(200 + Math.floor(Math.random() * 500));
  }
} finally {
  await session.stop();
  floor.kill('SIGKILL');
}

keep('clipboard', { program, floor: floorLatency });
const worst = (xs) => Math.max(...xs);
printRows(`clipboard: ${automationLabel()} against bench/floors/clipboard.c`, [
  row('copy → "clipboard-detected", median', program, floorLatency, { digits: 0, ratioFloor: 1 }),
  { ...row('  worst', [worst(program)], [worst(floorLatency)], { digits: 0, ratioFloor: 1 }), pairs: '–' },
], [`${copies} copies by xclip, each seen by both at once; the floor's figure is floored at 1 ms for the ratio`]);
