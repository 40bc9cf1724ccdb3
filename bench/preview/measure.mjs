// Drives the benchmark page in the real program (WebKitGTK) through
// WebDriver and prints the preview's timings. Run by run.sh.
import os from 'node:os';
import { startSession } from '../../tests/e2e/lib/index.mjs';
import { makeAnswer } from './answer.mjs';

const runs = Number(process.argv[2] ?? 10);
// Each run shows answers it has not shown before (new formula texts), and
// the warm rows show the same answer again. The salts of each kind of answer
// lie apart: the 10 KB answer's formulas are the first ones of the 200 KB
// answer of the same salt.
const bigAnswer = (salt) => makeAnswer({ targetBytes: 200 * 1024, tables: 50, formulas: 500, codes: 20, salt });
const smallAnswer = (salt) => makeAnswer({ targetBytes: 10 * 1024, tables: 2, formulas: 20, codes: 1, salt });
const big = bigAnswer(0);
const diagram = '# 流程\n\n```mermaid\ngraph TD; 开始-->判断{条件}; 判断-->|是|结束; 判断-->|否|开始\n```\n\n回答结束 END-OF-ANSWER';

// Shows `content` and resolves with the milliseconds to the first paint after
// the first pass and to the paint after the last block (or the diagram) is in.
// With `split`, where the time of the render (its first pass) goes: the
// script (parsing, typesetting, React), then the style and the layout it
// leaves to do, forced at once.
const showScript = `
  const [content, how, waitFor, split, done] = arguments;
  const preview = () => document.querySelector('.md-preview');
  const painted = (then) => requestAnimationFrame(() => setTimeout(then, 0));
  const t0 = performance.now();
  let first = null;
  let full = null;
  // Registered before the render, so this frame's timer runs before any later pass.
  requestAnimationFrame(() => setTimeout(() => {
    first = performance.now() - t0;
    if (full !== null) done({ first, full, parts });
  }, 0));
  window.__bench.show(content, how);
  let parts = null;
  if (split) {
    const t1 = performance.now();
    getComputedStyle(preview().lastElementChild).color;
    const t2 = performance.now();
    preview().offsetHeight;
    parts = { script: t1 - t0, style: t2 - t1, layout: performance.now() - t2 };
  }
  const end = () => {
    full = performance.now() - t0;
    if (first !== null) done({ first, full, parts });
  };
  // Seen in a frame's callback, the end is painted by that frame: the timer
  // it sets runs after the paint. Waiting for another frame would add one.
  const check = (inFrame) => {
    const ready = waitFor === 'diagram'
      ? preview()?.querySelector('.md-mermaid svg')
      : preview()?.lastElementChild?.textContent.includes('END-OF-ANSWER');
    if (!ready) requestAnimationFrame(() => check(true));
    else if (inFrame) setTimeout(end, 0);
    else painted(end);
  };
  check(false);`;

async function show(driver, content, { how = 'preview', waitFor = 'end', split = how === 'whole' } = {}) {
  return driver.executeAsyncScript(showScript, content, how, waitFor, split);
}

async function clear(driver) {
  await driver.executeAsyncScript(`
    const done = arguments[0];
    window.__bench.show('');
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (v) => `${v.toFixed(0).padStart(5)} ms`;

const session = await startSession('bench-preview', { panelPage: false });
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: 60000 });

  // The first diagram: the library is fetched and set up on first use.
  const firstDiagram = await show(driver, diagram, { waitFor: 'diagram' });
  await clear(driver);

  const blocks = await driver.executeScript('return window.__bench.blockCount(arguments[0])', big);
  // This preview, and the version measured beside it (BENCH_PREVIEW_BASE), in turns.
  const base = process.env.NORVU_PREVIEW_BASE_LABEL;
  const variants = base ? ['base', 'preview'] : ['preview'];
  const runsOf = () => ({ big: [], small: [], warm: [], warmSmall: [], splitSmall: [] });
  const measured = Object.fromEntries(variants.map((variant) => [variant, runsOf()]));
  const wholeRuns = [];
  // Shown, cleared and shown once more before the measured showing: the
  // caches drop everything when full, and one may fill while the first
  // showing is on, so only the second leaves them holding the whole answer.
  const showAgain = async (content, how) => {
    await show(driver, content, { how });
    await clear(driver);
    const again = await show(driver, content, { how });
    await clear(driver);
    return again;
  };
  // One warm-up of each, then the measured runs, the order of the versions turning each run.
  for (let i = 0; i <= runs; i++) {
    const order = i % 2 ? [...variants].reverse() : variants;
    for (const how of order) {
      const v = variants.indexOf(how);
      const bigNew = bigAnswer(4 * i + 2 * v + 1);
      const a = await show(driver, bigNew, { how });
      await clear(driver);
      const d = await showAgain(bigNew, how);
      const smallNew = smallAnswer(2000 + 2 * i + v);
      const c = await show(driver, smallNew, { how });
      await clear(driver);
      const e = await showAgain(smallNew, how);
      // A short answer renders in one pass, so its split is the whole render's (salts
      // far from the others', whose formulas the big answers typeset too).
      const f = await show(driver, smallAnswer(1000 + 2 * i + v), { how, split: true });
      await clear(driver);
      if (i === 0) continue;
      const into = measured[how];
      into.big.push(a);
      into.small.push(c);
      into.warm.push(d);
      into.warmSmall.push(e);
      into.splitSmall.push(f);
    }
    const b = await show(driver, bigAnswer(4 * i + 3), { how: 'whole' });
    await clear(driver);
    if (i > 0) wholeRuns.push(b);
  }

  const load = os.loadavg().map((l) => l.toFixed(1)).join(' ');
  const parts = (split) => {
    const part = (name) => median(split.map((r) => r.parts[name]));
    const rest = median(split.map((r) => r.full - r.parts.script - r.parts.style - r.parts.layout));
    return `of which script ${part('script').toFixed(0)} ms, style ${part('style').toFixed(0)} ms, layout ${part('layout').toFixed(0)} ms, paint and frames ${rest.toFixed(0)} ms`;
  };
  // A figure of each version; with two, the median of the ratios of the runs side by side.
  const figure = (pick) => {
    const values = variants.map((variant) => median(pick(measured[variant])));
    if (!base) return ms(values[0]);
    const ratios = measured.base.big.map((_, i) => pick(measured.preview)[i] / pick(measured.base)[i]);
    return `${ms(values[1])}  (${base}: ${ms(values[0]).trim()}, ratio ${median(ratios).toFixed(2)})`;
  };
  const times = (key, field) => (runsOf) => runsOf[key].map((r) => r[field]);
  console.log(`Preview in WebKitGTK, median of ${runs} runs (load average ${load} on ${os.cpus().length} CPUs)${base ? `, beside ${base} in turns` : ''}`);
  console.log(`  200 KB answer (${Buffer.byteLength(big)} bytes, 50 tables, 500 formulas, 20 code blocks; ${blocks} blocks)`);
  console.log(`    first screenful painted     ${figure(times('big', 'first'))}   (target 400 ms)`);
  console.log(`    whole preview painted       ${figure(times('big', 'full'))}   (target 1100 ms)`);
  console.log(`    the same libraries at once  ${ms(median(wholeRuns.map((r) => r.full)))}   (whole text in one render)`);
  console.log(`      ${parts(wholeRuns)}`);
  console.log(`    shown again, whole preview  ${figure(times('warm', 'full'))}   (the same answer after it was cleared)`);
  console.log(`  10 KB answer (${Buffer.byteLength(smallAnswer(0))} bytes) painted ${figure(times('small', 'full'))}   (target 100 ms)`);
  for (const variant of variants) console.log(`      ${variant === 'base' ? `${base}: ` : ''}${parts(measured[variant].splitSmall)}   (another new answer of the size)`);
  console.log(`    shown again                 ${figure(times('warmSmall', 'full'))}`);
  console.log(`  first diagram drawn (library load included) ${ms(firstDiagram.full)}`);
} finally {
  await session.stop();
}
