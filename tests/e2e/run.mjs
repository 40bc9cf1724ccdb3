// End-to-end runner: `node tests/e2e/run.mjs [FILE...] [--name PATTERN]`.
// Outside a desktop session it restarts itself through harness.sh; inside,
// it runs the test files one at a time and ends with "N passed, N failed".
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';
import { fileURLToPath } from 'node:url';
import { artifactsRoot, binaryPath } from './lib/paths.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

if (!process.env.NORVU_DESKTOP_SESSION) {
  const result = spawnSync('bash', [path.join(here, 'harness.sh'), ...process.argv.slice(2)], {
    stdio: 'inherit',
  });
  process.exit(result.status ?? 1);
}

const files = [];
const names = [];
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--name') names.push(new RegExp(argv[++i]));
  else files.push(path.resolve(argv[i]));
}
if (!files.length) {
  for (const file of fs.readdirSync(here).sort()) {
    if (file.endsWith('.test.mjs')) files.push(path.join(here, file));
  }
}

fs.mkdirSync(artifactsRoot, { recursive: true });
if (!fs.existsSync(binaryPath)) {
  console.log(`e2e: no test build at ${binaryPath}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}

let passed = 0;
let failed = 0;
const counts = (data) => data.details?.type !== 'suite';

const stream = run({
  files,
  concurrency: 1,
  timeout: 180000,
  testNamePatterns: names.length ? names : undefined,
});
stream.on('test:pass', (data) => {
  if (counts(data) && !data.skip && !data.todo) passed++;
});
stream.on('test:fail', (data) => {
  if (counts(data)) failed++;
});
const report = stream.compose(spec);
report.pipe(process.stdout, { end: false });
report.on('end', () => {
  console.log(`logs and screenshots: ${artifactsRoot}`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed || !passed ? 1 : 0;
});
