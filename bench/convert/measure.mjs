// Runs inside the hermetic network and a throwaway desktop (run.sh): from the
// start of a conversion in the page (the click) to the saved file, for a
// 20 MB produced file through the stand-in server, beside curl downloading
// the same file through the same proxy and writing it (the floor).
//   node measure.mjs <page bundle>
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { producedBytes } from '../../tests/e2e/servers/product/workspace.mjs';
import { resetServer, setSwitches, startSession } from '../../tests/e2e/lib/index.mjs';

const [bundle] = process.argv.slice(2);
const size = 20 * 1024 * 1024;
const runs = Number(process.env.RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mbps = (ms) => (size / 1e6 / (ms / 1000)).toFixed(1);

await resetServer();
await setSwitches({ fileSize: size });
const expected = producedBytes(size);
const session = await startSession('bench convert');
const page = [];
const floor = [];
try {
  await session.driver.manage().setTimeouts({ script: 300000 });
  await session.driver.executeScript(fs.readFileSync(bundle, 'utf8'));
  const folder = path.join(session.root, 'bench');
  for (let i = 0; i < runs; i++) {
    const answer = await session.driver.executeAsyncScript(
      `const [folder, done] = arguments;
       const start = performance.now();
       window.__norvuConvert.convertOnce('word', folder).then(
         (saved) => done({ ms: performance.now() - start, saved }),
         (error) => done({ error: String(error) }));`,
      folder,
    );
    if (answer.error) throw new Error(`conversion failed: ${answer.error}`);
    if (!fs.readFileSync(answer.saved.path).equals(expected)) throw new Error('saved bytes differ');
    fs.rmSync(answer.saved.path);
    page.push(answer.ms);
  }
  const url = `https://files.norvu.cn/produced/word/bench.docx?size=${size}`;
  for (let i = 0; i < runs; i++) {
    const target = path.join(session.root, `floor-${i}.docx`);
    const seconds = Number(execFileSync('curl', ['-s', '-o', target, '-w', '%{time_total}', url], { encoding: 'utf8' }));
    if (fs.statSync(target).size !== size) throw new Error('curl got a short file');
    fs.rmSync(target);
    floor.push(seconds * 1000);
  }
} finally {
  await session.stop();
}
console.log(`20 MiB produced file, median of ${runs}; program: ${process.env.NORVU_BINARY ?? 'build/test'}`);
console.log(`page: conversion start to saved file  ${median(page).toFixed(0).padStart(6)} ms  ${mbps(median(page)).padStart(7)} MB/s`);
console.log(`curl: download and write (the floor)  ${median(floor).toFixed(0).padStart(6)} ms  ${mbps(median(floor)).padStart(7)} MB/s`);
console.log(`ratio page / floor: ${(median(page) / median(floor)).toFixed(1)}x`);
