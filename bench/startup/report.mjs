// Prints the figures of measure.mjs for the program and the floor side by side.
//   node report.mjs PROGRAM.json FLOOR.json
import fs from 'node:fs';

const [program, floor] = process.argv.slice(2).map((f) => JSON.parse(fs.readFileSync(f, 'utf8')));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const figures = [
  ['first paint, own mark (ms)', 'markMs', 1],
  ['first paint, seen from outside (ms)', 'observedMs', 1],
  ['RSS UI process after 5 s idle (MiB)', 'uiKiB', 1 / 1024],
  ['RSS web processes after 5 s idle (MiB)', 'webKiB', 1 / 1024],
  ['RSS network process after 5 s idle (MiB)', 'networkKiB', 1 / 1024],
  ['web processes', 'webProcesses', 1],
];
const cell = (run, key, scale) => {
  const values = run.samples.map((s) => s[key] * scale);
  return `${median(values).toFixed(1)} (${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)})`;
};
const rows = figures.map(([name, key, scale]) => {
  const p = median(program.samples.map((s) => s[key]));
  const f = median(floor.samples.map((s) => s[key]));
  return [name, cell(program, key, scale), cell(floor, key, scale), f ? (p / f).toFixed(2) : '–'];
});
const header = ['median (min–max)', program.label, floor.label, 'ratio'];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (r) => r.map((c, i) => c.padEnd(widths[i])).join('  ');
const cold = [...program.samples, ...floor.samples].every((s) => s.pageCacheDropped);
console.log(`${program.samples.length} runs each, fresh XDG folders per run, under Xvfb; page cache ${cold ? 'dropped before each run' : 'not dropped (no permission)'}`);
console.log(line(header));
for (const r of rows) console.log(line(r));
