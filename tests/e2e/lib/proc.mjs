// Child processes: short commands, free ports, and finding the processes a
// session started (they all carry the session's marker in their environment).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

export function run(cmd, args = [], { env = process.env, input, timeout = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { env, stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${cmd} ${args.join(' ')}: no answer within ${timeout} ms`));
    }, timeout);
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
    if (child.stdin) {
      // A command that exits without reading its input is not an error here.
      child.stdin.on('error', () => {});
      child.stdin.end(input);
    }
  });
}

// Like run(), but a non-zero exit is an error carrying what the command said.
export async function check(cmd, args = [], options = {}) {
  const result = await run(cmd, args, options);
  if (result.code !== 0) {
    throw new Error(`${cmd} ${args.join(' ')} exited ${result.code ?? result.signal}: ${result.stderr.trim()}`);
  }
  return result.stdout;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`);
  } catch {
    return null;
  }
}

// Live processes whose environment holds `marker` (a NAME=value entry),
// optionally only those running `exe`.
export function processesWith(marker, { exe } = {}) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    if (pid === process.pid) continue;
    const environ = readProc(pid, 'environ');
    if (!environ || !environ.toString().split('\0').includes(marker)) continue;
    const stat = readProc(pid, 'stat')?.toString() ?? '';
    if (/\) [ZX] /.test(stat)) continue; // exited, waiting to be reaped
    if (exe) {
      let target = null;
      try {
        target = fs.readlinkSync(`/proc/${pid}/exe`);
      } catch {
        continue;
      }
      if (target !== exe) continue;
    }
    found.push(pid);
  }
  return found;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    const stat = readProc(pid, 'stat')?.toString() ?? '';
    return !/\) [ZX] /.test(stat);
  } catch {
    return false;
  }
}

// SIGTERM, then SIGKILL for whatever is still there after `grace` ms.
export async function terminate(pids, grace = 3000) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {}
  }
  const deadline = Date.now() + grace;
  while (pids.some(alive) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
}
