// Runs inside a desktop session (run.sh). The program prints
// "[bench] mark <name> <ms since its start>" on the CLOCK_BOOTTIME clock,
// counted from its start time in /proc; the copy's start is read on the
// monotonic clock, which equals it on a machine that has not slept.
import fs from 'node:fs';
import { check, copyText, invoke, startSession, waitFor } from '../../tests/e2e/lib/index.mjs';

const copies = Number(process.argv[2] ?? 20);
const ticksPerSecond = 100; // USER_HZ on Linux
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

function startMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[19]) * 1000) / ticksPerSecond; // field 22, starttime
}

function shownMarks(session) {
  return [...session.readProgramLog().matchAll(/\[bench\] mark float-notify-shown ([\d.]+)/g)].map((m) => Number(m[1]));
}

await copyText('开始');
const session = await startSession('bench reminder', { env: { NORVU_BENCH_MARKS: '1' } });
try {
  const { driver } = session;
  await check('xdotool', ['mousemove', '200', '200']);
  const [pid] = session.programPids();
  const started = startMs(pid);
  const latencies = [];
  for (let i = 0; i < copies; i++) {
    const before = shownMarks(session).length;
    const copied = nowMs();
    await copyText(`# 第 ${i} 次\n\n- 一点\n- 两点 ${Math.random()}\n`);
    const mark = await waitFor(
      () => {
        const marks = shownMarks(session);
        return marks.length > before ? marks[before] : null;
      },
      { timeout: 20000, interval: 20, what: `the reminder of copy ${i}` },
    );
    latencies.push(started + mark - copied);
    // Put it away at once, as the close button would, so the next copy shows it again.
    await invoke(driver, 'window.hide', { label: 'float-notify' });
    await new Promise((resolve) => setTimeout(resolve, 300 + Math.floor(Math.random() * 500)));
  }
  const [first, ...rest] = latencies;
  console.log(`reminder, xclip to the card's first paint (${copies} copies, 500 ms clipboard poll)`);
  console.log(`  median ${median(latencies).toFixed(0)} ms, worst ${Math.max(...latencies).toFixed(0)} ms, best ${Math.min(...latencies).toFixed(0)} ms`);
  console.log(`  first copy (builds the window and loads its page) ${first.toFixed(0)} ms; the others median ${median(rest).toFixed(0)} ms`);
} finally {
  await session.stop();
}
