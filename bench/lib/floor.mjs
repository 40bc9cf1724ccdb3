// The floor window with its page, driven from here: runs a JavaScript
// function body in its page (awaited) and returns its value, as WebDriver's
// executeAsyncScript does for the program.
import { spawn } from 'node:child_process';
import { floorBinary } from './figures.mjs';
import { tree } from './proc.mjs';

export async function startFloorWindow(args = []) {
  const child = spawn(floorBinary('window'), ['--serve', ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  const waiting = [];
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    out += chunk;
    let newline;
    while ((newline = out.indexOf('\n')) >= 0) {
      const line = out.slice(0, newline);
      out = out.slice(newline + 1);
      waiting.shift()?.(line);
    }
  });
  await new Promise((resolve, reject) => {
    let err = '';
    const timer = setTimeout(() => reject(new Error('floor window: no first paint within 30 s')), 30000);
    child.stderr.on('data', (chunk) => {
      err += chunk;
      if (err.includes('[bench] mark first-paint')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.on('exit', (code) => reject(new Error(`floor window exited ${code}`)));
  });
  return {
    pid: child.pid,
    // `body` is a function body; `await` works in it; its value comes back.
    call(body) {
      return new Promise((resolve, reject) => {
        waiting.push((line) => {
          const value = JSON.parse(line);
          if (value && value.error) reject(new Error(value.error));
          else resolve(value);
        });
        child.stdin.write(`${body.replace(/\s*\n\s*/g, ' ')}\n`);
      });
    },
    async stop() {
      const pids = tree(child.pid);
      child.stdin.end();
      for (const pid of pids.reverse()) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {}
      }
    },
  };
}
