// Launch to first paint, memory of the process tree after 5 s idle (and with
// the reminder shown) and CPU over an idle window that starts 20 s after
// first paint (start-up's last work, a JavaScriptCore collection and its
// sweep about 8 s after launch, is not idling), for the release program
// and the floor window, in interleaved pairs. Each run: a new process on
// fresh XDG folders, warm page cache (one unmeasured run of each first).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { copyText } from '../../tests/e2e/lib/index.mjs';
import { floorBinary, idleSeconds, interleave, keep, median, pairCount, printRows, repoRoot, row, sleep } from '../lib/figures.mjs';
import { comm, cpuNs, cpuPercent, memory, switches, tree, wakeRates, xServerPid } from '../lib/proc.mjs';

const program = process.env.NORVU_BENCH_RELEASE ?? path.join(repoRoot, 'build', 'release', 'NV畅格');
const floor = floorBinary('window');
const settleMs = 5000;
const idleFromMs = 20000;
const xServer = xServerPid();

// The anonymous part per kind of process: the program's own (or the
// floor's), the web process and the network process, in KiB.
function anonymousByKind(pids) {
  const kinds = { own: 0, web: 0, network: 0 };
  for (const pid of pids) {
    const name = comm(pid);
    const kind = name.startsWith('WebKitWebProces') ? 'web' : name.startsWith('WebKitNetworkPr') ? 'network' : 'own';
    kinds[kind] += memory([pid]).anonKiB;
  }
  return kinds;
}

function visibleWindows(pid) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.*'], { encoding: 'utf8' });
  return found.stdout.split('\n').filter(Boolean).length;
}

// The program's clipboard watcher thread, when it has one ("pid/tid").
function watcherTask(pid) {
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    if (fs.readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim() === 'clipboard') return `${pid}/${task}`;
  }
  return null;
}

// One run of `binary`; `reminder`: copy an answer and wait for a second
// window first; `idle`: also measure CPU over that many seconds.
async function once(binary, args, { reminder = false, idle = 0 } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-bench-'));
  const env = { ...process.env, NORVU_BENCH_MARKS: '1' };
  for (const [key, sub] of [['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'], ['XDG_RUNTIME_DIR', 'run'], ['XDG_CACHE_HOME', 'cache']]) {
    env[key] = path.join(home, sub);
    fs.mkdirSync(env[key], { mode: 0o700 });
  }
  const child = spawn(binary, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let paintedAt = 0;
  try {
    const paintMs = await new Promise((resolve, reject) => {
      let buffered = '';
      const timer = setTimeout(() => reject(new Error(`${binary}: no first-paint mark within 30 s`)), 30000);
      child.on('exit', (code) => reject(new Error(`${binary}: exited ${code} before first paint`)));
      child.stderr.on('data', (chunk) => {
        buffered += chunk;
        const match = buffered.match(/\[bench\] mark first-paint ([\d.]+)/);
        if (match) {
          clearTimeout(timer);
          paintedAt = Date.now();
          resolve(Number(match[1]));
        }
      });
    });
    const result = { paintMs };
    if (reminder) {
      // The floor opened its second window itself; the program opens the
      // reminder on a copied answer.
      const base = binary === program ? visibleWindows(child.pid) : 0;
      if (binary === program) await copyText(`# 回答 ${Math.random()}\n\n- 一点\n- 两点\n\n| 列 | 列 |\n| --- | --- |\n| 1 | 2 |\n`);
      for (let waited = 0; waited < 5000 && visibleWindows(child.pid) <= base; waited += 100) await sleep(100);
      result.reminderShown = visibleWindows(child.pid) > base;
    }
    await sleep(settleMs);
    const pids = tree(child.pid);
    Object.assign(result, memory(pids));
    result.byProcess = pids.map((p) => [comm(p), Math.round(memory([p]).ussKiB / 1024)]);
    result.anonByKind = anonymousByKind(pids);
    result.webProcesses = pids.filter((p) => comm(p).startsWith('WebKitWebProces')).length;
    if (idle > 0) {
      await sleep(Math.max(0, paintedAt + idleFromMs - Date.now()));
      const idlePids = tree(child.pid);
      const before = cpuNs(idlePids);
      const xBefore = cpuNs(xServer ? [xServer] : []);
      const switchesBefore = switches(idlePids);
      await sleep(idle * 1000);
      const after = cpuNs(tree(child.pid));
      const wakes = wakeRates(switchesBefore, switches(tree(child.pid)), idle);
      result.wakes = wakes.total;
      result.wakesByName = Object.fromEntries(wakes.byName);
      result.cpuProgram = cpuPercent(before, after, idle);
      result.cpuX = cpuPercent(xBefore, cpuNs(xServer ? [xServer] : []), idle);
      const watcher = watcherTask(child.pid);
      if (watcher) result.cpuWatcher = cpuPercent(new Map([[watcher, before.get(watcher) ?? 0]]), new Map([[watcher, after.get(watcher) ?? 0]]), idle);
      result.cpu = result.cpuProgram + result.cpuX;
    }
    return result;
  } finally {
    for (const pid of tree(child.pid).reverse()) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {}
    }
    await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('close', resolve)));
    fs.rmSync(home, { recursive: true, force: true });
  }
}

await once(program, []);
await once(floor, []);

const plain = await interleave(pairCount, () => once(program, [], { idle: idleSeconds }), () => once(floor, [], { idle: idleSeconds }));
const shown = await interleave(pairCount, () => once(program, [], { reminder: true }), () => once(floor, ['--windows', '2'], { reminder: true }));
keep('startup', { plain, shown });

const pick = (samples, key, scale = 1) => samples.map((s) => s[key] * scale);
const mib = 1 / 1024;
// A run whose reminder did not come up in time is no figure of it.
const shownOnly = (key) => shown.program.map((s) => (s.reminderShown ? s[key] * mib : NaN));
const rows = [
  row('launch → first paint (own mark)', pick(plain.program, 'paintMs'), pick(plain.floor, 'paintMs')),
  row('USS after 5 s idle', pick(plain.program, 'ussKiB', mib), pick(plain.floor, 'ussKiB', mib), { unit: 'MiB' }),
  row('PSS after 5 s idle', pick(plain.program, 'pssKiB', mib), pick(plain.floor, 'pssKiB', mib), { unit: 'MiB' }),
  row('  of which anonymous', pick(plain.program, 'anonKiB', mib), pick(plain.floor, 'anonKiB', mib), { unit: 'MiB' }),
  row('USS, reminder shown', shownOnly('ussKiB'), pick(shown.floor, 'ussKiB', mib), { unit: 'MiB' }),
  row('PSS, reminder shown', shownOnly('pssKiB'), pick(shown.floor, 'pssKiB', mib), { unit: 'MiB' }),
  row('  of which anonymous', shownOnly('anonKiB'), pick(shown.floor, 'anonKiB', mib), { unit: 'MiB' }),
];
if (idleSeconds > 0) {
  rows.push(
    row(`program + X CPU over ${idleSeconds} s idle (from ${idleFromMs / 1000} s)`, pick(plain.program, 'cpu'), pick(plain.floor, 'cpu'), { unit: '%', digits: 3 }),
    row(`  of which the program tree`, pick(plain.program, 'cpuProgram'), pick(plain.floor, 'cpuProgram'), { unit: '%', digits: 3 }),
    row(`  of which the X server`, pick(plain.program, 'cpuX'), pick(plain.floor, 'cpuX'), { unit: '%', digits: 3 }),
    row(`wake-ups of the program tree`, pick(plain.program, 'wakes'), pick(plain.floor, 'wakes'), { unit: '/s', digits: 2 }),
  );
}
// The threads that woke most, by name, as medians over the runs.
const wakiest = (samples) => {
  const names = new Set(samples.flatMap((s) => Object.keys(s.wakesByName ?? {})));
  return [...names]
    .map((name) => [name, median(samples.map((s) => s.wakesByName?.[name] ?? 0))])
    .filter(([, rate]) => rate > 0)
    .sort((a, b) => b[1] - a[1])
    .slice(0, 5)
    .map(([name, rate]) => `${name} ${rate.toFixed(2)}`)
    .join(', ');
};
const reminderShown = shown.program.filter((s) => s.reminderShown).length;
// Where the anonymous memory is, per kind of process, as medians in MiB.
const byKind = (samples) =>
  ['own', 'web', 'network']
    .map((kind) => `${kind} ${(median(samples.map((s) => (s.anonByKind?.[kind] ?? 0) / 1024)) || 0).toFixed(1)}`)
    .join(', ');
const watcher = median(pick(plain.program, 'cpuWatcher'));
const webProcesses = [...plain.program, ...shown.program].map((s) => s.webProcesses);
printRows('startup: release build (build/release) against bench/floors/window.c', rows, [
  `process tree (program, web, network processes); warm page cache; fresh XDG folders per run; under Xvfb${process.env.NORVU_HERMETIC ? ', private network' : ''}`,
  'USS counts library and font pages that no other process maps at the time; "anonymous" (heaps, JavaScript heap, stacks) does not depend on what else runs',
  `anonymous by process, MiB — idle: program ${byKind(plain.program)}; floor ${byKind(plain.floor)} — reminder shown: program ${byKind(shown.program.filter((s) => s.reminderShown))}; floor ${byKind(shown.floor)}`,
  `reminder shown in ${reminderShown} of ${shown.program.length} program runs, only those counted (floor: a second window on a related view); web processes per program run ${Math.min(...webProcesses)}–${Math.max(...webProcesses)}`,
  `CPU in per cent of one core (schedstat of every thread; X server ${xServer ? `pid ${xServer}` : 'not found'}); the program's clipboard watcher thread alone: ${Number.isFinite(watcher) ? watcher.toFixed(3) : '–'} %`,
  ...(idleSeconds > 0
    ? [
        `wake-ups: context switches of every thread per second; most woken threads, per second — program: ${wakiest(plain.program) || '–'}; floor: ${wakiest(plain.floor) || '–'}`,
      ]
    : []),
]);
