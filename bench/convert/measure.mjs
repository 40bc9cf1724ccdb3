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
import { automationLabel, interleave, keep, pairCount, printRows, row } from '../lib/figures.mjs';

const [bundle] = process.argv.slice(2);
const size = 20 * 1024 * 1024;

await resetServer();
await setSwitches({ fileSize: size });
const expected = producedBytes(size);
const session = await startSession('bench convert');
let pairs;
try {
  await session.driver.manage().setTimeouts({ script: 300000 });
  await session.driver.executeScript(fs.readFileSync(bundle, 'utf8'));
  const folder = path.join(session.root, 'bench');
  const page = async () => {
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
    return answer.ms;
  };
  const url = `https://files.norvu.cn/produced/word/bench.docx?size=${size}`;
  const curl = async (i) => {
    const target = path.join(session.root, `floor-${i}.docx`);
    const seconds = Number(execFileSync('curl', ['-s', '-o', target, '-w', '%{time_total}', url], { encoding: 'utf8' }));
    if (fs.statSync(target).size !== size) throw new Error('curl got a short file');
    fs.rmSync(target);
    return seconds * 1000;
  };
  // One unmeasured round: connections, caches and the JIT warm.
  await page();
  await curl('warm');
  pairs = await interleave(pairCount, page, curl);
} finally {
  await session.stop();
}
keep('convert', pairs);
printRows(`convert: ${automationLabel()}, 20 MiB produced file`, [
  row('conversion start to saved file vs curl download + write', pairs.program, pairs.floor, { digits: 0 }),
]);
