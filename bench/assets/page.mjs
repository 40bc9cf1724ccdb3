// Runs inside a desktop session (run.sh). The page fetches the main script:
// in the program (test build) from the embedded asset table, in the floor
// window from the same bytes held in memory (bench/floors/window.c --asset).
// The page's clock is coarse (whole ms), so each sample is the mean of 20
// fetches in a row; the pairs are interleaved.
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/index.mjs';
import { automationLabel, interleave, keep, pairCount, printRows, repoRoot, row } from '../lib/figures.mjs';
import { startFloorWindow } from '../lib/floor.mjs';

const rounds = 20;
const timed = (url) => `
  let length = 0;
  const start = performance.now();
  for (let i = 0; i < ${rounds}; i++) {
    const response = await fetch(${url}, { cache: 'no-store' });
    length = (await response.arrayBuffer()).byteLength;
  }
  return { ms: (performance.now() - start) / ${rounds}, length };`;

const session = await startSession('bench assets');
let floorWindow = null;
try {
  const src = await session.driver.executeScript(
    "return document.querySelector('script[type=module][src]').getAttribute('src')",
  );
  floorWindow = await startFloorWindow(['--asset', path.join(repoRoot, 'dist', src)]);
  const program = async () => {
    const answer = await session.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => { ${timed(JSON.stringify(src))} })().then(done, (e) => done({ error: String(e) }));`,
    );
    if (answer.error) throw new Error(answer.error);
    return answer;
  };
  const floor = () => floorWindow.call(timed("'app://localhost/asset'"));
  await program();
  await floor();
  const pairs = await interleave(pairCount, program, floor);
  keep('assets-page', pairs);
  const ms = (side) => pairs[side].map((s) => s.ms);
  const lengths = new Set([...pairs.program, ...pairs.floor].map((s) => s.length));
  printRows(`assets: ${automationLabel()} against bench/floors/window.c --asset`, [
    row(`main script ${src}, fetched by the page`, ms('program'), ms('floor'), { digits: 2 }),
  ], [`bytes fetched: ${[...lengths].join(', ')} (one figure: both sides served the same script)`]);
} finally {
  await floorWindow?.stop();
  await session.stop();
}
