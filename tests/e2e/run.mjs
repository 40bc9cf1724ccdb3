// End-to-end runner: `node tests/e2e/run.mjs [FILE...] [--name PATTERN]`.
// Every road runs in the suite's one environment: as root (with unshare) it
// first restarts itself inside the hermetic network with the stand-in product
// server (network/hermetic.sh); then, outside a desktop session, through
// harness.sh. Inside, it runs the test files one at a time, names each skipped
// test with its reason (and each todo with its reason and whether it still
// fails), and ends with "N passed, N failed, N skipped".
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';
import { fileURLToPath } from 'node:url';
import { artifactsRoot, binaryPath } from './lib/paths.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

const canEnterNetwork = () =>
  process.getuid?.() === 0 && spawnSync('sh', ['-c', 'command -v unshare'], { stdio: 'ignore' }).status === 0;

if (!process.env.NORVU_HERMETIC_INSIDE && !process.env.NORVU_DESKTOP_SESSION && canEnterNetwork()) {
  const result = spawnSync(
    'bash',
    [path.join(here, 'network', 'hermetic.sh'), process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)],
    { stdio: 'inherit' },
  );
  process.exit(result.status ?? 1);
}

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
  console.log('0 passed, 1 failed, 0 skipped');
  process.exit(1);
}

let passed = 0;
let failed = 0;
const skipped = [];
// Checks marked todo, with their reason: they run, and neither pass nor fail the suite.
const todos = [];
const counts = (data) => data.details?.type !== 'suite';
// Node reports the tests --name leaves out as skipped with this reason.
const filteredOut = 'test name does not match pattern';

const stream = run({
  files,
  concurrency: 1,
  timeout: 180000,
  testNamePatterns: names.length ? names : undefined,
});
stream.on('test:pass', (data) => {
  if (!counts(data)) return;
  if (data.skip === filteredOut) return;
  if (data.skip !== undefined && data.skip !== false) skipped.push(data);
  else if (data.todo !== undefined && data.todo !== false) todos.push({ ...data, outcome: 'passes now' });
  else passed++;
});
stream.on('test:fail', (data) => {
  if (!counts(data)) return;
  if (data.todo !== undefined && data.todo !== false) todos.push({ ...data, outcome: 'still fails' });
  else failed++;
});
const report = stream.compose(spec);
report.pipe(process.stdout, { end: false });
report.on('end', () => {
  console.log(`logs and screenshots: ${artifactsRoot}`);
  for (const { name, skip } of skipped) console.log(`skipped: ${name}${typeof skip === 'string' ? ` (${skip})` : ''}`);
  for (const { name, todo, outcome } of todos) console.log(`todo: ${name}${typeof todo === 'string' ? ` (${todo})` : ''}: ${outcome}`);
  console.log(`${passed} passed, ${failed} failed, ${skipped.length} skipped`);
  process.exitCode = failed || !passed ? 1 : 0;
});
