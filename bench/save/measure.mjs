// Runs inside a desktop session (run.sh). The page builds the document and
// saves it through the bridge two ways: as a Uint8Array (the binary road, a
// POST of the raw bytes) and as a plain array of byte values (the JSON road);
// the floor writes the same bytes with one plain write. Figures are medians
// over the runs. NORVU_BENCH_ROADS=bytes skips the slow JSON road.
import fs from 'node:fs';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/index.mjs';

const runs = Number(process.argv[2] ?? 3);
const sizes = [1, 20, 50];
const roads = (process.env.NORVU_BENCH_ROADS ?? 'bytes,array').split(',');
const MB = 1024 * 1024;

function pattern(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
  return bytes;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const session = await startSession('bench save');
const rows = [];
try {
  await session.driver.manage().setTimeouts({ script: 600000 });
  const folder = path.join(session.root, 'bench');
  for (const mb of sizes) {
    const size = mb * MB;
    const expected = pattern(size);
    const saves = Object.fromEntries(roads.map((road) => [road, []]));
    const floors = [];
    for (let run = 0; run < runs; run++) {
      for (const road of roads) {
        const name = `doc-${mb}-${run}-${road}.pdf`;
        const answer = await session.driver.executeAsyncScript(
          `const [size, name, folder, road, done] = arguments;
           const bytes = road === 'bytes' ? new Uint8Array(size) : new Array(size);
           for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
           const start = performance.now();
           window.__NORVU_IPC__.invoke('save_downloaded_file', { fileName: name, bytes, downloadDir: folder }).then(
             (value) => done({ ms: performance.now() - start, value }),
             (error) => done({ error: String(error) }));`,
          size,
          name,
          folder,
          road,
        );
        if (answer.error) throw new Error(`save failed: ${answer.error}`);
        if (!fs.readFileSync(answer.value.path).equals(expected)) throw new Error(`${name}: bytes differ`);
        saves[road].push(answer.ms);
        fs.rmSync(answer.value.path);
      }

      const floorPath = path.join(folder, `floor-${mb}-${run}.bin`);
      const start = process.hrtime.bigint();
      const fd = fs.openSync(floorPath, 'wx');
      fs.writeSync(fd, expected);
      fs.closeSync(fd);
      floors.push(Number(process.hrtime.bigint() - start) / 1e6);
      fs.rmSync(floorPath);
    }
    rows.push({ mb, saves: Object.fromEntries(roads.map((road) => [road, median(saves[road])])), floor: median(floors) });
  }
} finally {
  await session.stop();
}

const labels = { bytes: 'Uint8Array', array: 'JSON array' };
console.log(`save_downloaded_file, page invoke to file on disk (median of ${runs}); program: ${process.env.NORVU_BINARY ?? 'build/test'}`);
console.log(
  'size ' + roads.map((road) => `${labels[road].padStart(12)} ms   MB/s`).join('') + '   write ms  write MB/s',
);
for (const { mb, saves, floor } of rows) {
  const rate = (ms) => ((mb / ms) * 1000).toFixed(1).padStart(7);
  console.log(
    `${String(mb).padStart(3)} MB` +
      roads.map((road) => `${saves[road].toFixed(0).padStart(15)}${rate(saves[road])}`).join('') +
      `${floor.toFixed(1).padStart(11)} ${rate(floor).padStart(10)}`,
  );
}
