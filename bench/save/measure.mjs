// Runs inside a desktop session (run.sh). The page builds the document as an
// array of byte values and saves it through the bridge; the floor writes the
// same bytes with one plain write. Figures are medians over the runs.
import fs from 'node:fs';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/index.mjs';

const runs = Number(process.argv[2] ?? 3);
const sizes = [1, 20, 50];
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
    const saves = [];
    const floors = [];
    for (let run = 0; run < runs; run++) {
      const name = `doc-${mb}-${run}.pdf`;
      const answer = await session.driver.executeAsyncScript(
        `const [size, name, folder, done] = arguments;
         const bytes = new Array(size);
         for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
         const start = performance.now();
         window.__NORVU_IPC__.invoke('save_downloaded_file', { fileName: name, bytes, downloadDir: folder }).then(
           (value) => done({ ms: performance.now() - start, value }),
           (error) => done({ error: String(error) }));`,
        size,
        name,
        folder,
      );
      if (answer.error) throw new Error(`save failed: ${answer.error}`);
      if (!fs.readFileSync(answer.value.path).equals(expected)) throw new Error(`${name}: bytes differ`);
      saves.push(answer.ms);
      fs.rmSync(answer.value.path);

      const floorPath = path.join(folder, `floor-${mb}-${run}.bin`);
      const start = process.hrtime.bigint();
      const fd = fs.openSync(floorPath, 'wx');
      fs.writeSync(fd, expected);
      fs.closeSync(fd);
      floors.push(Number(process.hrtime.bigint() - start) / 1e6);
      fs.rmSync(floorPath);
    }
    rows.push({ mb, save: median(saves), floor: median(floors) });
  }
} finally {
  await session.stop();
}

console.log(`save_downloaded_file, page invoke to file on disk (median of ${runs})`);
console.log('size      save ms   save MB/s   write ms  write MB/s');
for (const { mb, save, floor } of rows) {
  const rate = (ms) => ((mb / ms) * 1000).toFixed(1).padStart(10);
  console.log(
    `${String(mb).padStart(3)} MB ${save.toFixed(0).padStart(10)} ${rate(save)} ${floor.toFixed(1).padStart(10)} ${rate(floor)}`,
  );
}
