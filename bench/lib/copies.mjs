// The copy benches' pairing: the floor (bench/floors/clipboard.c) watches the
// same copies as the program at the same time, so every copy is one pair of
// latencies from the start of xclip.
import { spawn } from 'node:child_process';
import { waitFor } from '../../tests/e2e/lib/index.mjs';
import { floorBinary, row } from './figures.mjs';

// Starts the floor; `ready()` waits until it watches the clipboard,
// `latency(before, start)` waits for the read that follows the `before`-th one
// and answers its time after `start` (ms).
export function watchCopiesWithFloor() {
  const floor = spawn(floorBinary('clipboard'), [], { stdio: ['ignore', 'pipe', 'ignore'] });
  const reads = [];
  let pending = '';
  let ready = false;
  floor.stdout.setEncoding('utf8');
  floor.stdout.on('data', (chunk) => {
    pending += chunk;
    // Whole lines only; a line cut between chunks waits for its end.
    const end = pending.lastIndexOf('\n') + 1;
    for (const line of pending.slice(0, end).split('\n')) {
      if (line === 'ready') ready = true;
      const match = line.match(/^read ([\d.]+) \d+$/);
      if (match) reads.push(Number(match[1]));
    }
    pending = pending.slice(end);
  });
  return {
    get count() {
      return reads.length;
    },
    ready: () => waitFor(() => ready, { timeout: 10000, what: 'the floor watching the clipboard' }),
    async latency(before, start, what) {
      await waitFor(() => reads.length > before, { timeout: 2000, what: `${what} read by the floor` });
      return reads[before] - start;
    },
    stop: () => floor.kill('SIGKILL'),
  };
}

// The median row of the copies and the worst one beside it.
export function copyRows(name, program, floor) {
  const worst = (xs) => Math.max(...xs);
  const options = { digits: 0, ratioFloor: 1 };
  return [
    row(`${name}, median`, program, floor, options),
    { ...row('  worst', [worst(program)], [worst(floor)], options), pairs: '–' },
  ];
}
