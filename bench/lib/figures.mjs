// What every bench prints: a figure of the program beside its floor, measured
// in interleaved pairs, the median of the pairwise ratios and the load average
// at the time. Benches of the page use the same rows.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const floorsDir = path.join(repoRoot, 'build', 'bench', 'floors');
export const floorBinary = (name) => path.join(floorsDir, `floor-${name}`);

// Pairs per figure (at least 10 unless asked for fewer) and the idle window.
export const pairCount = Math.max(1, Number(process.env.BENCH_PAIRS ?? 10));
export const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 60);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function median(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export const loadText = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');

// Runs `program(i)` and `floor(i)` n times, alternating which goes first, and
// collects their figures (a number, or an object of numbers).
export async function interleave(n, program, floor) {
  const samples = { program: [], floor: [] };
  for (let i = 0; i < n; i++) {
    const order = i % 2 ? [['floor', floor], ['program', program]] : [['program', program], ['floor', floor]];
    for (const [side, run] of order) samples[side][i] = await run(i);
  }
  return samples;
}

const fmt = (v, digits) => (Number.isFinite(v) ? v.toFixed(digits) : '–');

// One row: medians of both sides, the median of the pairwise ratios over the
// pairs where both have a figure, the pair count and the load average now.
export function row(name, program, floor, { unit = 'ms', digits = 1, ratioFloor = 0 } = {}) {
  const ratios = [];
  for (let i = 0; i < Math.min(program.length, floor.length); i++) {
    const p = program[i];
    const f = Math.max(floor[i], ratioFloor);
    if (Number.isFinite(p) && Number.isFinite(f) && f > 0) ratios.push(p / f);
  }
  return {
    name,
    program: `${fmt(median(program), digits)} ${unit}`,
    floor: `${fmt(median(floor), digits)} ${unit}`,
    ratio: fmt(median(ratios), 2),
    pairs: String(ratios.length),
    load: loadText(),
  };
}

export function printRows(title, rows, notes = []) {
  const header = { name: 'figure', program: 'program', floor: 'floor', ratio: 'ratio', pairs: 'pairs', load: 'load 1/5/15 min' };
  const keys = Object.keys(header);
  const widths = keys.map((k) => Math.max(header[k].length, ...rows.map((r) => r[k].length)));
  const line = (r) => keys.map((k, i) => (k === 'load' ? r[k] : r[k].padEnd(widths[i]))).join('  ');
  console.log(`-- ${title}`);
  for (const note of notes) console.log(`   ${note}`);
  console.log(line(header));
  for (const r of rows) console.log(line(r));
}

// Also kept as JSON beside the text, for whoever wants the raw samples.
export function keep(name, data) {
  const folder = path.join(repoRoot, 'build', 'bench', 'results');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, `${name}.json`), JSON.stringify(data, null, 1));
}

// Which program the WebDriver benches drive, for their titles.
export const automationLabel = () =>
  process.env.NORVU_BINARY
    ? `${path.relative(repoRoot, process.env.NORVU_BINARY)} (automation on, WebDriver)`
    : 'test build (build/test: Debug, automation on, WebDriver)';
