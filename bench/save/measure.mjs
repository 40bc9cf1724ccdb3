// Runs inside a desktop session (run.sh). save_downloaded_file of 20 and
// 50 MiB from a Uint8Array, page invoke to file on disk, against the floor
// window's page POSTing the same bytes to a bare custom scheme
// (bench/floors/window.c), and against the same POST whose body the floor
// window writes to a new file, interleaved; write() of the same bytes
// (bench/floors/write.c) is shown beside. NORVU_BENCH_ROADS=bytes,array also
// times the JSON road (a plain array of byte values), which is slow.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/index.mjs';
import { automationLabel, floorBinary, interleave, keep, median, pairCount, printRows, row } from '../lib/figures.mjs';
import { startFloorWindow } from '../lib/floor.mjs';

const sizes = [20, 50];
const roads = (process.env.NORVU_BENCH_ROADS ?? 'bytes').split(',');
const MB = 1024 * 1024;

function pattern(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
  return bytes;
}

const saveScript = `
  const [size, name, folder, road, done] = arguments;
  const bytes = road === 'bytes' ? new Uint8Array(size) : new Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
  const start = performance.now();
  window.__NORVU_IPC__.invoke('save_downloaded_file', { fileName: name, bytes, downloadDir: folder }).then(
    (value) => done({ ms: performance.now() - start, value }),
    (error) => done({ error: String(error) }));`;

const postScript = (size) => `
  const bytes = new Uint8Array(${size});
  for (let i = 0; i < ${size}; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
  const start = performance.now();
  const response = await fetch('app://localhost/post', { method: 'POST', body: bytes });
  const answer = await response.json();
  if (answer.length !== ${size}) throw new Error('posted ' + answer.length + ' bytes');
  return performance.now() - start;`;

// The same POST, its body then written to a new file by the floor window:
// the page cache of a new file costs what it costs in the program too.
const postSaveScript = (size, file) => `
  const bytes = new Uint8Array(${size});
  for (let i = 0; i < ${size}; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
  const start = performance.now();
  const response = await fetch('app://localhost/save?path=' + encodeURIComponent(${JSON.stringify(file)}), { method: 'POST', body: bytes });
  const answer = await response.json();
  if (answer.length !== ${size}) throw new Error('saved ' + JSON.stringify(answer));
  return performance.now() - start;`;

const session = await startSession('bench save');
const floorWindow = await startFloorWindow();
const results = [];
try {
  await session.driver.manage().setTimeouts({ script: 600000 });
  const folder = path.join(session.root, 'bench');
  fs.mkdirSync(folder, { recursive: true });
  for (const mb of sizes) {
    const size = mb * MB;
    const expected = pattern(size);
    const save = (road) => async (i) => {
      const name = `doc-${mb}-${i}-${road}.pdf`;
      const answer = await session.driver.executeAsyncScript(saveScript, size, name, folder, road);
      if (answer.error) throw new Error(`save failed: ${answer.error}`);
      if (!fs.readFileSync(answer.value.path).equals(expected)) throw new Error(`${name}: bytes differ`);
      fs.rmSync(answer.value.path);
      return answer.ms;
    };
    await save('bytes')('warm');
    await floorWindow.call(postScript(size));
    const pairs = await interleave(pairCount, save('bytes'), () => floorWindow.call(postScript(size)));
    const floorSave = async (i) => {
      const file = path.join(folder, `floor-${mb}-${i}.bin`);
      const ms = await floorWindow.call(postSaveScript(size, file));
      if (!fs.readFileSync(file).equals(expected)) throw new Error(`${file}: bytes differ`);
      fs.rmSync(file);
      return ms;
    };
    const withWrite = await interleave(pairCount, save('bytes'), floorSave);
    const writes = execFileSync(floorBinary('write'), [folder, String(size), String(pairCount)], { encoding: 'utf8' })
      .trim().split('\n').map(Number);
    const array = roads.includes('array') ? await interleave(Math.min(3, pairCount), save('array'), () => floorWindow.call(postScript(size))) : null;
    results.push({ mb, pairs, withWrite, writes, array });
  }
} finally {
  await floorWindow.stop();
  await session.stop();
}

keep('save', results);
const rows = [];
for (const { mb, pairs, withWrite, writes, array } of results) {
  rows.push(row(`${mb} MiB save_downloaded_file vs bare POST`, pairs.program, pairs.floor, { digits: 0 }));
  rows.push(row(`${mb} MiB save_downloaded_file vs POST + write()`, withWrite.program, withWrite.floor, { digits: 0 }));
  rows.push(row(`${mb} MiB save_downloaded_file vs write()`, pairs.program, writes, { digits: 0 }));
  if (array) rows.push(row(`${mb} MiB save, JSON array road vs bare POST`, array.program, array.floor, { digits: 0 }));
}
printRows(`save: ${automationLabel()}, page invoke to file on disk`, rows, [
  'the write() floor is not interleaved: bench/floors/write.c runs back to back after the pairs of each size, each run',
  'reusing the pages the last one freed; a new file written now and then (the program, the POST + write() floor) costs more',
]);
