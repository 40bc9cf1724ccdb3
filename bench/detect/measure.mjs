// Runs inside a desktop session (run.sh): the page's looksLikeMarkdown and
// extractShareLink in the program's real web view, beside the native
// detection on the same texts (run.sh wrote them and built both sides).
//   node measure.mjs <text folder> <page bundle> <native binary>
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/index.mjs';

const [folder, bundle, nativeBinary] = process.argv.slice(2);
const files = fs.readdirSync(folder).filter((f) => f.endsWith('.txt')).sort();

const native = new Map();
for (const line of execFileSync(nativeBinary, [folder], { encoding: 'utf8' }).trim().split('\n')) {
  const [kind, bytes, rate] = line.split(' ');
  native.set(`${kind}-${bytes}`, Number(rate));
}

const rows = [];
const session = await startSession('bench detect');
try {
  await session.driver.manage().setTimeouts({ script: 120000 });
  await session.driver.executeScript(fs.readFileSync(bundle, 'utf8'));
  for (const file of files) {
    const text = fs.readFileSync(path.join(folder, file), 'utf8');
    const kind = file.startsWith('link-') ? 'link' : 'markdown';
    const bytes = Buffer.byteLength(text);
    const page = await session.driver.executeScript(
      `const [text, kind] = arguments;
       const { extractShareLink, looksLikeMarkdown } = window.__norvuDetect;
       const run = kind === 'link' ? () => extractShareLink(text) !== null : () => looksLikeMarkdown(text);
       const answer = run();
       let rounds = 0;
       const start = performance.now();
       while (performance.now() - start < 1000) { run(); rounds++; }
       return { answer, rounds, ms: performance.now() - start };`,
      text,
      kind,
    );
    rows.push({ kind, bytes, answer: page.answer, page: (page.rounds * bytes) / 1e6 / (page.ms / 1000), native: native.get(`${kind}-${bytes}`) });
  }
} finally {
  await session.stop();
}

console.log(`detection throughput, MB/s (page: the program's web view; native: bench/detect/native.cpp)`);
console.log('function            size       answer     page MB/s   native MB/s');
for (const r of rows.sort((a, b) => a.kind.localeCompare(b.kind) || a.bytes - b.bytes)) {
  const name = r.kind === 'link' ? 'extractShareLink' : 'looksLikeMarkdown';
  console.log(
    `${name.padEnd(19)} ${String(r.bytes).padStart(8)}   ${String(r.answer).padEnd(8)} ${r.page.toFixed(1).padStart(11)} ${(r.native ?? NaN).toFixed(1).padStart(13)}`,
  );
}
