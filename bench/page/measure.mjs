// The main panel's page: window creation to first paint and to the settings
// pushed, from fresh XDG folders, and the bundle's size.
//   node measure.mjs RUNS BINARY DIST
// The program's marks count from its process start; the window's creation is
// seen on the X server (a CreateNotify of the panel's 900 x 680 window on the
// root) and counted from the same spawn.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import zlib from 'node:zlib';

const [runsText, binary, dist] = process.argv.slice(2);
const runs = Number(runsText);

function killAll(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // Already gone.
  }
}

// Resolves with the node clock of the first creation of a 900 x 680 window.
function watchCreation() {
  const xev = spawn('xev', ['-root', '-event', 'substructure'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let buffered = '';
  let resolveCreated;
  const created = new Promise((resolve) => (resolveCreated = resolve));
  xev.stdout.on('data', (chunk) => {
    const now = performance.now();
    buffered += chunk;
    if (/CreateNotify[^\n]*\n[^\n]*width 900, height 680/.test(buffered)) resolveCreated(now);
  });
  return { created, ready: new Promise((resolve) => setTimeout(resolve, 300)), stop: () => xev.kill('SIGKILL') };
}

async function once() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-bench-page-'));
  const env = { ...process.env, NORVU_BENCH_MARKS: '1' };
  for (const [key, sub] of [['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'], ['XDG_RUNTIME_DIR', 'run'], ['XDG_CACHE_HOME', 'cache']]) {
    env[key] = path.join(home, sub);
    fs.mkdirSync(env[key], { mode: 0o700 });
  }
  const watcher = watchCreation();
  await watcher.ready;
  const started = performance.now();
  const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const marks = {};
  let buffered = '';
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no settings-pushed mark within 30 s')), 30000);
      child.on('exit', (code) => reject(new Error(`exited ${code} before the marks`)));
      child.stderr.on('data', (chunk) => {
        buffered += chunk;
        for (const [, name, ms] of buffered.matchAll(/\[bench\] mark (\S+) ([\d.]+)/g)) marks[name] ??= Number(ms);
        if (marks['first-paint'] !== undefined && marks['settings-pushed'] !== undefined) {
          clearTimeout(timer);
          resolve();
        }
      });
    });
    const createdMs = (await Promise.race([watcher.created, new Promise((r) => setTimeout(() => r(null), 1000))])) ?? null;
    if (createdMs === null) throw new Error('the panel window was not seen on the X server');
    const windowMs = createdMs - started;
    return {
      windowMs,
      firstPaintMs: marks['first-paint'] - windowMs,
      settingsPushedMs: marks['settings-pushed'] - windowMs,
    };
  } finally {
    watcher.stop();
    killAll(child);
    await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('close', resolve)));
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const cell = (values) => `${median(values).toFixed(1)} (${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)})`;

const samples = [];
for (let i = 0; i < runs; i++) samples.push(await once());
console.log(`main panel, ${runs} cold starts, median (min–max) in ms`);
console.log(`  process start → panel window created   ${cell(samples.map((s) => s.windowMs))}`);
console.log(`  window created → first paint            ${cell(samples.map((s) => s.firstPaintMs))}`);
console.log(`  window created → settings pushed        ${cell(samples.map((s) => s.settingsPushedMs))}`);

// The bundle: what the main panel loads (document, entry script, main style
// sheet), the reminder's own chunk, and everything together.
const files = [path.join(dist, 'index.html'), ...fs.readdirSync(path.join(dist, 'assets')).map((f) => path.join(dist, 'assets', f))];
const sizes = files.map((file) => {
  const bytes = fs.readFileSync(file);
  const brotli = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  return { name: path.relative(dist, file), raw: bytes.length, brotli };
});
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const group = (label, pick) => {
  const chosen = sizes.filter(pick);
  const raw = chosen.reduce((s, f) => s + f.raw, 0);
  const brotli = chosen.reduce((s, f) => s + f.brotli, 0);
  console.log(`  ${label.padEnd(28)} raw ${kib(raw).padStart(10)}   brotli ${kib(brotli).padStart(10)}`);
};
console.log('page bundle');
for (const f of sizes) group(f.name, (s) => s === f);
group('main panel (no reminder)', (s) => !/reminder/.test(s.name));
group('all', () => true);
