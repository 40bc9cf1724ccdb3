// Runs inside a desktop session (run.sh). Copy → the reminder card on screen:
// the time from starting xclip to the card's first paint (the page's
// "float-notify-shown" mark, which the program prints as
// "[bench] mark <name> <ms since its start>" on the boot-time clock), against
// the floor: the text read at the owner-change notice
// (bench/floors/clipboard.c), which watches the same copies, so every copy is
// one pair. The first copy builds the window and loads its page; it is also
// shown on its own row.
import fs from 'node:fs';
import { check, copyText, invoke, startSession, waitFor } from '../../tests/e2e/lib/index.mjs';
import { copyRows, watchCopiesWithFloor } from '../lib/copies.mjs';
import { automationLabel, keep, pairCount, printRows, row, sleep } from '../lib/figures.mjs';

const copies = Math.max(pairCount, Number(process.argv[2] ?? 20));
const ticksPerSecond = 100; // USER_HZ on Linux

// The boot-time clock in wall-clock milliseconds: node's monotonic clock
// equals it on a machine that has not slept since boot.
const monoMs = () => Number(process.hrtime.bigint()) / 1e6;
const wallOffset = Date.now() - monoMs();

function startedAtMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[19]) * 1000) / ticksPerSecond; // starttime, as the program counts from it
}

const shownMarks = (session) =>
  [...session.readProgramLog().matchAll(/\[bench\] mark float-notify-shown ([\d.]+)/g)].map((m) => Number(m[1]));

const floor = watchCopiesWithFloor();

await copyText('开始');
await floor.ready();
const session = await startSession('bench reminder', { env: { NORVU_BENCH_MARKS: '1' } });
const program = [];
const floorLatency = [];
try {
  const { driver } = session;
  await check('xdotool', ['mousemove', '200', '200']);
  const [pid] = session.programPids();
  const started = startedAtMs(pid);
  for (let i = 0; i < copies; i++) {
    const before = shownMarks(session).length;
    const readsBefore = floor.count;
    const start = Date.now();
    await copyText(`# 第 ${i} 次\n\n- 一点\n- 两点 ${Math.random()}\n`);
    const mark = await waitFor(
      () => {
        const marks = shownMarks(session);
        return marks.length > before ? marks[before] : null;
      },
      { timeout: 20000, interval: 20, what: `the reminder of copy ${i}` },
    );
    program.push(started + mark + wallOffset - start);
    floorLatency.push(await floor.latency(readsBefore, start, `copy ${i}`));
    // Put it away at once, as the close button would, so the next copy shows it again.
    await invoke(driver, 'window.hide', { label: 'float-notify' });
    await sleep(300 + Math.floor(Math.random() * 500));
  }
} finally {
  await session.stop();
  floor.stop();
}

keep('reminder', { program, floor: floorLatency });
printRows(`reminder: ${automationLabel()} against bench/floors/clipboard.c`, [
  ...copyRows('copy → reminder card painted', program, floorLatency),
  { ...row('  first copy (builds the window)', program.slice(0, 1), floorLatency.slice(0, 1), { digits: 0, ratioFloor: 1 }), pairs: '1' },
], [`${copies} copies by xclip, each seen by both at once; the first builds the reminder window and loads its page`]);
