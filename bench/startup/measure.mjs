// Start-up figures for one program: cold start (a new process, fresh XDG
// folders) to the main panel's first paint, and resident memory after 5 s idle.
//   node measure.mjs OUT.json LABEL RUNS BINARY [ARGS...]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

const [outFile, label, runsText, binary, ...args] = process.argv.slice(2);
const runs = Number(runsText);
const idleMs = 5000;

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

function descendants(root) {
  const all = fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e)).map(Number);
  const children = new Map();
  for (const pid of all) {
    const parent = parentOf(pid);
    if (parent !== null) children.set(parent, [...(children.get(parent) ?? []), pid]);
  }
  const found = [];
  const queue = [root];
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

function rssKiB(pid) {
  try {
    const match = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

function comm(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

// Cold where the machine lets us: the page cache is dropped before each run.
function dropPageCache() {
  try {
    spawnSync('sync');
    fs.writeFileSync('/proc/sys/vm/drop_caches', '3');
    return true;
  } catch {
    return false;
  }
}

function once() {
  const pageCacheDropped = dropPageCache();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-bench-'));
  const env = { ...process.env, NORVU_BENCH_MARKS: '1' };
  for (const [key, sub] of [['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'], ['XDG_RUNTIME_DIR', 'run'], ['XDG_CACHE_HOME', 'cache']]) {
    env[key] = path.join(home, sub);
    fs.mkdirSync(env[key], { mode: 0o700 });
  }
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(binary, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let buffered = '';
    let painted = false;
    const timer = setTimeout(() => finish(new Error(`${label}: no first-paint mark within 30 s`)), 30000);
    child.on('exit', (code) => !painted && finish(new Error(`${label}: exited ${code} before first paint`)));
    child.stderr.on('data', (chunk) => {
      buffered += chunk;
      const match = buffered.match(/\[bench\] mark first-paint ([\d.]+)/);
      if (!match || painted) return;
      painted = true;
      clearTimeout(timer);
      const result = { markMs: Number(match[1]), observedMs: performance.now() - started, pageCacheDropped };
      setTimeout(() => {
        const kids = descendants(child.pid);
        result.uiKiB = rssKiB(child.pid);
        result.webKiB = kids.filter((p) => comm(p).startsWith('WebKitWebProces')).reduce((s, p) => s + rssKiB(p), 0);
        result.networkKiB = kids.filter((p) => comm(p).startsWith('WebKitNetworkPr')).reduce((s, p) => s + rssKiB(p), 0);
        result.webProcesses = kids.filter((p) => comm(p).startsWith('WebKitWebProces')).length;
        finish(null, result, kids);
      }, idleMs);
    });
    function finish(error, result, kids = descendants(child.pid)) {
      clearTimeout(timer);
      for (const pid of [child.pid, ...kids]) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {}
      }
      child.once('close', () => {
        fs.rmSync(home, { recursive: true, force: true });
        error ? reject(error) : resolve(result);
      });
      if (child.exitCode !== null || child.signalCode !== null) child.emit('close');
    }
  });
}

const samples = [];
for (let i = 0; i < runs; i++) samples.push(await once());
fs.writeFileSync(outFile, JSON.stringify({ label, samples }));
