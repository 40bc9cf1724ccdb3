// Process trees, their memory and their CPU time, read from /proc.
import fs from 'node:fs';

const read = (file) => {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
};

function statFields(pid) {
  const stat = read(`/proc/${pid}/stat`);
  return stat ? stat.slice(stat.lastIndexOf(')') + 2).split(' ') : null;
}

// `root` and every process below it.
export function tree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const fields = statFields(entry);
    if (!fields) continue;
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [root];
  for (let i = 0; i < found.length; i++) found.push(...(children.get(found[i]) ?? []));
  return found;
}

export const comm = (pid) => (read(`/proc/${pid}/comm`) ?? '').trim();

// USS (private pages), PSS and the anonymous pages (heaps, JavaScript heap,
// stacks) of the processes, in KiB. USS also counts a library's or a font's
// pages as private whenever no other process on the machine maps them at
// that moment, so it moves with whatever else runs; the anonymous part is
// the processes' own.
export function memory(pids) {
  let uss = 0;
  let pss = 0;
  let anon = 0;
  for (const pid of pids) {
    const text = read(`/proc/${pid}/smaps_rollup`);
    if (!text) continue;
    const field = (name) => Number(text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    uss += field('Private_Clean') + field('Private_Dirty');
    pss += field('Pss');
    anon += field('Anonymous');
  }
  return { ussKiB: uss, pssKiB: pss, anonKiB: anon };
}

// CPU time each thread of the processes has run, in ns (schedstat: finer
// than the 10 ms ticks of stat, which read an idle program as 0).
export function cpuNs(pids) {
  const times = new Map();
  for (const [key, dir] of threads(pids)) {
    const text = read(`${dir}/schedstat`);
    if (text) times.set(key, Number(text.split(' ')[0]));
  }
  return times;
}

// Context switches of each thread of the processes ("pid/tid" -> count and
// name): every time a thread sleeps and is woken again counts at least one.
export function switches(pids) {
  const counts = new Map();
  for (const [key, dir] of threads(pids)) {
    const status = read(`${dir}/status`);
    if (!status) continue;
    const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    const name = status.match(/^Name:\s+(.*)$/m)?.[1] ?? '?';
    counts.set(key, { count: field('voluntary_ctxt_switches') + field('nonvoluntary_ctxt_switches'), name });
  }
  return counts;
}

// Every thread of the processes still running, as ["pid/tid", its /proc folder].
function threads(pids) {
  const found = [];
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch {}
    for (const task of tasks) found.push([`${pid}/${task}`, `/proc/${pid}/task/${task}`]);
  }
  return found;
}

// Wake-ups per second of the threads between two switches readings, in all
// and by thread name (threads that ended in between are not counted).
export function wakeRates(before, after, seconds) {
  let total = 0;
  const byName = new Map();
  for (const [task, { count, name }] of after) {
    const woke = count - (before.get(task)?.count ?? 0);
    total += woke;
    byName.set(name, (byName.get(name) ?? 0) + woke / seconds);
  }
  return { total: total / seconds, byName };
}

// Per cent of one core the threads used between two cpuNs readings (threads
// that ended in between are not counted).
export function cpuPercent(before, after, seconds) {
  let used = 0;
  for (const [task, end] of after) used += end - (before.get(task) ?? 0);
  return (used / 1e9 / seconds) * 100;
}

// The X server of $DISPLAY, when it runs on this machine (Xvfb or Xorg).
export function xServerPid(display = process.env.DISPLAY) {
  if (!display) return null;
  const number = display.replace(/^[^:]*:/, '').replace(/\..*$/, '');
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const args = (read(`/proc/${entry}/cmdline`) ?? '').split('\0');
    if (/(^|\/)(Xvfb|Xorg|X)$/.test(args[0]) && args.includes(`:${number}`)) return Number(entry);
  }
  return null;
}
