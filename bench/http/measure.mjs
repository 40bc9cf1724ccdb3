// bench/http: a page fetch of 20 MB through the native HTTP service and the
// bridge (fetch, send, read body, base64 decode in the page), beside curl on
// the command line against the same stand-in server (the floor).
import { execFileSync } from 'node:child_process';
import { startSession } from '../../tests/e2e/lib/index.mjs';

const size = 20 * 1024 * 1024;
const url = `https://files.norvu.cn/bytes?size=${size}`;
const runs = Number(process.env.RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const session = await startSession('bench-http');
try {
  const page = [];
  for (let i = 0; i < runs; i++) {
    const ms = await session.driver.executeAsyncScript(
      `const [url, done] = arguments;
       const ipc = window.__NORVU_IPC__;
       (async () => {
         const start = performance.now();
         const rid = await ipc.invoke('http.fetch', { url, method: 'GET', headers: [] });
         await ipc.invoke('http.fetch_send', { rid });
         const text = await ipc.invoke('http.fetch_read_body', { rid });
         const binary = atob(text);
         const bytes = new Uint8Array(binary.length);
         for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
         return performance.now() - start;
       })().then(done, (e) => done(-1));`,
      url,
    );
    if (ms < 0) throw new Error('page fetch failed');
    page.push(ms);
  }
  const curl = [];
  for (let i = 0; i < runs; i++) {
    const seconds = Number(execFileSync('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', url], { encoding: 'utf8' }));
    curl.push(seconds * 1000);
  }
  const mbps = (ms) => (size / 1e6 / (ms / 1000)).toFixed(1);
  console.log(`20 MiB, median of ${runs}`);
  console.log(`page fetch through the bridge: ${median(page).toFixed(0)} ms, ${mbps(median(page))} MB/s`);
  console.log(`curl on the command line:      ${median(curl).toFixed(0)} ms, ${mbps(median(curl))} MB/s`);
} finally {
  await session.stop();
}
