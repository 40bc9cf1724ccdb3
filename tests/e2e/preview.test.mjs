// The answer preview in the main panel and its rich copy, in the real
// WebKitGTK: math typeset with the bundled KaTeX fonts, highlighted code, a
// diagram drawn on demand (a broken one shown as its source), nothing of the
// answer's own HTML run, and the copy for article editors reaching the X11
// CLIPBOARD as text/html and text/plain from a click.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { collectEvents, copyText, invoke, readClipboard, readEvents, screenshot, waitFor, withSession } from './lib/index.mjs';


const answer = [
  '## 结论',
  '',
  '段落里有 `code` 和 **重点**，公式 \\(E = mc^2\\) 以及 [链接](https://example.com)。',
  '',
  '| 名称 | 数值 |',
  '|:---|:---:|',
  '| a | 1 |',
  '',
  '\\[',
  '\\int_0^1 x^2\\,dx = \\frac{1}{3}',
  '\\]',
  '',
  '```python',
  'print(1)',
  '```',
  '',
  '```mermaid',
  'graph TD; A-->B',
  '```',
  '',
  '```mermaid',
  'graph TD; A--',
  '```',
  '',
  '<img src="x" onerror="window.__answerRan = 1"> <script>window.__answerRan = 2</script>',
  '',
  '结尾',
  '',
].join('\n');

// Declarations of the style attribute of the first `tag` element in `html`.
function styleOf(html, tag) {
  const match = new RegExp(`<${tag}\\b[^>]*\\bstyle="([^"]*)"`).exec(html);
  assert.ok(match, `a styled <${tag}> in the copied HTML`);
  return Object.fromEntries(
    match[1]
      .replace(/&quot;/g, '"')
      .split(/;(?=(?:[^"]*"[^"]*")*[^"]*$)/)
      .map((part) => part.trim())
      .filter(Boolean)
      .map((part) => [part.slice(0, part.indexOf(':')).trim(), part.slice(part.indexOf(':') + 1).trim()]),
  );
}

async function showAnswer(session) {
  await invoke(session.driver, 'set_app_settings', { settings: [true, false, false] });
  await collectEvents(session.driver, 'clipboard-detected');
  await copyText(answer);
  await waitFor(async () => (await readEvents(session.driver, 'clipboard-detected'))?.length > 0, { what: 'the detection' });
  await waitFor(() => session.driver.executeScript('return !!document.querySelector(".md-preview .md-mermaid svg")'), {
    what: 'the preview with its diagram',
    timeout: 20000,
  });
}

test('a detected answer is previewed with math, code and a diagram, its HTML never run', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    await showAnswer(session);
    const seen = await session.driver.executeAsyncScript(`
      const done = arguments[0];
      document.fonts.ready.then(() => {
        const preview = document.querySelector('.md-preview');
        done({
          tables: preview.querySelectorAll('table').length,
          math: preview.querySelectorAll('.katex').length,
          display: preview.querySelectorAll('.katex-display').length,
          katexFonts: [...document.fonts].filter((f) => f.family.startsWith('KaTeX') && f.status === 'loaded').map((f) => f.family),
          code: preview.querySelector('.md-code .hljs-built_in')?.textContent,
          brokenDiagram: [...preview.querySelectorAll('.md-code__lang')].map((l) => l.textContent),
          images: preview.querySelectorAll('img').length,
          scripts: preview.querySelectorAll('script').length,
          ran: window.__answerRan ?? null,
          end: preview.textContent.trim().endsWith('结尾'),
          // The heading's top margin is trimmed: the answer starts at the top of the preview.
          firstBlockFromTop: Math.round(preview.firstElementChild.getBoundingClientRect().top - preview.getBoundingClientRect().top),
        });
      });`);
    assert.deepEqual(
      { ...seen, katexFonts: seen.katexFonts.includes('KaTeX_Main') },
      { tables: 1, math: 2, display: 1, katexFonts: true, code: 'print', brokenDiagram: ['python', 'mermaid'], images: 0, scripts: 0, ran: null, end: true, firstBlockFromTop: 0 },
    );
    await screenshot(session.driver, session.artifact('preview.png'));
  });
});

test('the rich copy reaches the CLIPBOARD as HTML with the inline styles and as plain text', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    await showAnswer(session);
    await session.driver.findElement(By.css('button[title="复制到公众号"]')).click();
    await waitFor(async () => (await session.driver.findElement(By.css('button[title="复制到公众号"]')).getText()).includes('已复制'), {
      what: '已复制',
    });
    const targets = (await readClipboard({ target: 'TARGETS' })).split('\n');
    assert.ok(targets.includes('text/html') && targets.includes('UTF8_STRING'), targets.join(' '));
    const html = await readClipboard({ target: 'text/html' });
    // WebKitGTK writes the HTML again with computed values: colours as rgb(),
    // shorthands spelt out, lengths in px (a 100 % table width becomes the
    // width of its own hidden page), text properties added on the wrapper.
    const ink = 'rgb(43, 43, 43)';
    assert.deepEqual(styleOf(html, 'h2'), { margin: '22px 0px 14px', 'font-size': '19px', 'font-weight': '700', 'line-height': '1.4', color: ink });
    assert.deepEqual(styleOf(html, 'p'), { margin: '0px 0px 16px', 'font-size': '15px', 'line-height': '1.75', color: ink });
    assert.deepEqual(styleOf(html, 'strong'), { 'font-weight': '700' });
    assert.deepEqual(styleOf(html, 'a'), { color: 'rgb(37, 99, 235)', 'text-decoration': 'none' });
    const code = styleOf(html, 'code');
    assert.deepEqual(
      { ...code, 'font-size': code['font-size'] },
      { 'font-family': 'Menlo, Consolas, monospace', 'font-size': '13.5px', background: 'rgb(240, 240, 240)', padding: '2px 5px', 'border-radius': '4px' },
    );
    const table = styleOf(html, 'table');
    assert.match(table.width, /^\d+(\.\d+)?px$/);
    assert.deepEqual({ ...table, width: 'px' }, { width: 'px', 'border-collapse': 'collapse', margin: '0px 0px 16px', 'font-size': '14px' });
    const cell = { border: '1px solid rgb(229, 231, 235)', padding: '8px 12px' };
    assert.deepEqual(styleOf(html, 'th'), { ...cell, background: 'rgb(247, 245, 240)', 'font-weight': '600', 'text-align': 'left' });
    assert.deepEqual(styleOf(html, 'td'), { ...cell, 'text-align': 'left' });
    assert.match(html, /<th [^>]*text-align: center;[^>]*>数值<\/th>/);
    const section = styleOf(html, 'section');
    assert.equal(section['font-family'], '-apple-system, BlinkMacSystemFont, "PingFang SC", "Helvetica Neue", sans-serif');
    assert.equal(section['word-break'], 'break-word');

    const plain = await readClipboard({ target: 'UTF8_STRING' });
    assert.match(plain, /^结论\n段落里有 code 和 重点/);
    // The copy's own tags are gone; the answer's HTML was text all along and stays text.
    assert.doesNotMatch(plain, /<\/?(?:section|h2|p|table|tr|td|span|code|pre|svg)\b/);
    assert.match(plain, /<img src="x" onerror="window.__answerRan = 1">/);
    assert.match(plain, /结尾$/);
  });
});

// Past the length shown in one pass, with a formula in every paragraph: its
// later passes are parsed, and typeset, in the preview's worker.
const longAnswer = [
  '## 长回答',
  '- 要点',
  ...Array.from({ length: 600 }, (_, i) => `第 ${i} 段：公式 \\(x_{${i}}^2 + y_{${i}}\\) 成立，见 \`c${i}\`。`),
  '最后一段 LONG-END',
  '',
].join('\n\n');

test('a long answer is previewed in full, its later passes parsed in the worker from the asset table', async (t) => {
  await copyText('开始');
  await withSession(t, async (session) => {
    // Watches the workers the page starts (the preview's chunk looks Worker up when it first needs one).
    await session.driver.executeScript(`
      const Native = window.Worker;
      window.__workers = [];
      window.Worker = class extends Native {
        constructor(url, options) {
          super(url, options);
          const seen = { url: String(url), type: options?.type, messages: 0, errors: 0 };
          window.__workers.push(seen);
          this.addEventListener('message', () => seen.messages++);
          this.addEventListener('error', () => seen.errors++);
        }
      };`);
    await invoke(session.driver, 'set_app_settings', { settings: [true, false, false] });
    await copyText(longAnswer);
    await waitFor(
      () => session.driver.executeScript('return !!document.querySelector(".md-preview")?.lastElementChild?.textContent.includes("LONG-END")'),
      { what: 'the whole long answer', timeout: 30000 },
    );
    const seen = await session.driver.executeScript(`
      const preview = document.querySelector('.md-preview');
      return { paragraphs: preview.querySelectorAll('p').length, math: preview.querySelectorAll('.katex').length, errors: preview.querySelectorAll('.katex-error').length, workers: window.__workers };`);
    assert.equal(seen.workers.length, 1, JSON.stringify(seen.workers));
    const [worker] = seen.workers;
    assert.match(worker.url, /^app:\/\/localhost\/assets\/parserWorker-[\w-]+\.js$/);
    assert.deepEqual({ ...worker, url: 'url', messages: worker.messages > 0 }, { url: 'url', type: 'module', messages: true, errors: 0 });
    assert.deepEqual({ paragraphs: seen.paragraphs, math: seen.math, errors: seen.errors }, { paragraphs: 601, math: 600, errors: 0 });
  });
});
