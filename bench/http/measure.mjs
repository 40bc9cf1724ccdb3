// bench/http: a page download of 20 MiB through the native HTTP service and
// the bridge (http.fetch, send, the body as bytes: handed to the page as
// memory by the program's web process module, else from one GET; or base64
// decoded in the page from a program without that road) against
// libcurl fetching the same file into memory through the same proxy
// (bench/floors/fetch.c), and against the page taking the same bytes from a
// bare custom-scheme GET (bench/floors/window.c). Interleaved, one of each
// per round, the order turning each round.
import { execFileSync } from 'node:child_process';
import { startSession } from '../../tests/e2e/lib/index.mjs';
import { automationLabel, floorBinary, keep, median, pairCount, printRows, row } from '../lib/figures.mjs';
import { startFloorWindow } from '../lib/floor.mjs';

const size = 20 * 1024 * 1024;
const url = `https://files.norvu.cn/bytes?size=${size}`;

const pageFetch = `
  const [url, size, done] = arguments;
  const ipc = window.__NORVU_IPC__;
  (async () => {
    const start = performance.now();
    const rid = await ipc.invoke('http.fetch', { url, method: 'GET', headers: [], maxBodyBytes: size });
    await ipc.invoke('http.fetch_send', { rid });
    const sent = performance.now();
    let bytes;
    let read;
    if (ipc.invokeBytes) {
      // The byte road: one GET, answered with the body or with the id of
      // the body the web process already holds.
      bytes = await ipc.invokeBytes('http.fetch_read_body', { rid });
      read = performance.now();
    } else {
      // A program without it: base64 on the message road, decoded here.
      const text = await ipc.invoke('http.fetch_read_body', { rid });
      read = performance.now();
      const binary = atob(text);
      bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    }
    const end = performance.now();
    if (bytes.length !== size) throw new Error('got ' + bytes.length + ' bytes');
    return { ms: end - start, send: sent - start, body: read - sent, decode: end - read };
  })().then(done, (e) => done({ error: String(e) }));`;

const schemeGet = `
  const start = performance.now();
  const response = await fetch('app://localhost/bytes?size=${size}');
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.length !== ${size}) throw new Error('got ' + bytes.length + ' bytes');
  return performance.now() - start;`;

const session = await startSession('bench-http');
const floorWindow = await startFloorWindow();
const samples = { program: [], parts: [], curl: [], get: [] };
try {
  const runs = {
    program: async () => {
      const answer = await session.driver.executeAsyncScript(pageFetch, url, size);
      if (answer.error) throw new Error(`page fetch failed: ${answer.error}`);
      samples.parts.push(answer);
      return answer.ms;
    },
    curl: async () => Number(execFileSync(floorBinary('fetch'), [url], { encoding: 'utf8' }).split(' ')[0]),
    get: () => floorWindow.call(schemeGet),
  };
  // One unmeasured round: connections, caches and the JIT warm.
  for (const run of Object.values(runs)) await run();
  samples.parts.length = 0;
  const sides = Object.keys(runs);
  for (let i = 0; i < pairCount; i++) {
    for (let k = 0; k < sides.length; k++) {
      const side = sides[(i + k) % sides.length];
      samples[side][i] = await runs[side]();
    }
  }
} finally {
  await floorWindow.stop();
  await session.stop();
}

keep('http', samples);
const part = (key) => median(samples.parts.map((p) => p[key])).toFixed(0);
printRows(`http: ${automationLabel()}, hermetic network, stand-in server behind the CONNECT proxy`, [
  row('20 MiB http.fetch + body vs libcurl', samples.program, samples.curl, { digits: 0 }),
  row('20 MiB http.fetch + body vs scheme GET', samples.program, samples.get, { digits: 0 }),
], [`program medians: send ${part('send')} ms, body read ${part('body')} ms, decode ${part('decode')} ms`]);
