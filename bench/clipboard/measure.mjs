// Runs inside a desktop session (run.sh). Latency: the time from starting
// xclip to the page's listener running, as the page's clock reads it (one
// system clock for both). Idle CPU: /proc ticks of the program and of its
// "clipboard" thread while nothing changes on the clipboard.
import fs from 'node:fs';
import { startSession, copyText, waitFor } from '../../tests/e2e/lib/index.mjs';

const copies = Number(process.argv[2] ?? 20);
const idleSeconds = Number(process.argv[3] ?? 60);
const ticksPerSecond = 100; // USER_HZ on Linux

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];

function ticks(statPath) {
  const stat = fs.readFileSync(statPath, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]); // utime + stime
}

function watcherTask(pid) {
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const comm = fs.readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
    if (comm === 'clipboard') return `/proc/${pid}/task/${task}/stat`;
  }
  return null;
}

const session = await startSession('bench clipboard');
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

  const latencies = [];
  for (let i = 0; i < copies; i++) {
    const before = await driver.executeScript('return window.__norvuBench.length');
    const start = Date.now();
    await copyText(`# 第 ${i} 次\n\n- 一点\n- 两点 ${Math.random()}\n`);
    const arrived = await waitFor(
      async () => {
        const times = await driver.executeScript('return window.__norvuBench.slice(arguments[0])', before);
        return times.length ? times[0] : null;
      },
      { timeout: 5000, what: `copy ${i} detected` },
    );
    latencies.push(arrived - start);
    // Let a varying part of a poll pass, so copies land anywhere in the cycle.
    await new Promise((resolve) => setTimeout(resolve, 200 + Math.floor(Math.random() * 500)));
  }

  const [pid] = session.programPids();
  const task = watcherTask(pid);
  const programStart = ticks(`/proc/${pid}/stat`);
  const watcherStart = task ? ticks(task) : 0;
  await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
  const program = ((ticks(`/proc/${pid}/stat`) - programStart) / ticksPerSecond / idleSeconds) * 100;
  const watcher = task ? ((ticks(task) - watcherStart) / ticksPerSecond / idleSeconds) * 100 : NaN;

  console.log(`clipboard detection, xclip to the page's event (${copies} copies, 500 ms poll)`);
  console.log(`  median ${median(latencies)} ms, worst ${Math.max(...latencies)} ms, best ${Math.min(...latencies)} ms`);
  console.log(`idle over ${idleSeconds} s, clipboard unchanged (per cent of one core)`);
  console.log(`  whole program ${program.toFixed(2)} %, watcher thread ${watcher.toFixed(2)} %`);
} finally {
  await session.stop();
}
