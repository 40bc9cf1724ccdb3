// The main panel as a person uses it, against the stand-in product server:
// a copied answer previewed and saved as Word, the saved file opened and
// shown in its folder, a copied share link parsed with its answer modes, a
// hotkey converting, the quota answer, the update pill.
// Needs the hermetic network: tests/e2e/network/hermetic.sh npm run test:e2e -- tests/e2e/panel.test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { defaultFileSize, producedBytes } from './servers/product/workspace.mjs';
import {
  copyText,
  invoke,
  pressKeys,
  resetServer,
  screenshot,
  serverRequests,
  setSwitches,
  signIn,
  startSecondInstance,
  waitFor,
  withSession,
  needsStandIn as skip,
} from './lib/index.mjs';
import { visiblePanel } from './lib/panel.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

const answer = [
  '## 季度结论',
  '',
  '收入增长 **12%**，公式 $E = mc^2$ 与下式：',
  '',
  '$$',
  '\\int_0^1 x^2\\,dx = \\frac{1}{3}',
  '$$',
  '',
  '| 项目 | Q1 | Q2 |',
  '|:---|:---:|---:|',
  '| 收入 | 100 | 112 |',
  '| 成本 | 60 | 64 |',
  '',
  '```python',
  'def growth(a, b):',
  '    return (b - a) / a',
  '```',
  '',
  '```mermaid',
  'graph LR; 收集-->整理-->导出',
  '```',
  '',
  '- 第一点',
  '- 第二点',
  '',
].join('\n');

const LINK = 'https://chat.deepseek.com/share/e2e';

// A stand-in desktop opener that records what it was asked to open.
function opener() {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-panel-opener-'));
  const calls = path.join(bin, 'calls');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${calls}'\n`, { mode: 0o755 });
  return { bin, read: () => (fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8') : ''), remove: () => fs.rmSync(bin, { recursive: true, force: true }) };
}

const script = (driver, body, ...args) => driver.executeScript(body, ...args);
const text = (driver, selector) => script(driver, 'const el = document.querySelector(arguments[0]); return el ? el.textContent : null;', selector);

function button(driver, label) {
  return driver.findElement(By.xpath(`//button[normalize-space(.)=${JSON.stringify(label)} or @aria-label=${JSON.stringify(label)}]`));
}

async function click(driver, label) {
  await waitFor(async () => (await button(driver, label).catch(() => null))?.isEnabled(), { what: `the button ${label} enabled` });
  await button(driver, label).click();
}

// Signed in through the stand-in, the panel brought forward as a person does:
// launching the program again.
async function signedInPanel(session) {
  await signIn(session.driver);
  await waitFor(() => script(session.driver, 'return !!document.querySelector(".account-chip")'), {
    what: 'the account chip of a signed-in panel',
  });
  await startSecondInstance(session);
  return visiblePanel();
}

async function previewHas(driver, needle, what) {
  return waitFor(async () => ((await text(driver, '.convert-preview__content .md-preview')) ?? '').includes(needle), {
    what,
    timeout: 20000,
  });
}

test('a copied answer is previewed, saved as Word with the server bytes, then opened and shown in its folder', { skip }, async (t) => {
  await resetServer();
  const open = opener();
  await copyText('开始');
  t.after(() => open.remove());
  await withSession(
    t,
    async (session) => {
      const { driver } = session;
      // The session's own folder stands for the user's download folder.
      const downloads = session.dirs['default-downloads'];
      await waitFor(() => script(driver, 'return !!document.querySelector(".convert-guide")'), { what: 'the guide' });
      await signedInPanel(session);
      assert.match(await text(driver, '.convert-guide__platforms'), /^支持分享链接.*DeepSeek/);
      await screenshot(driver, session.artifact('panel-empty.png'));
      const layout = await script(
        driver,
        `const box = (s) => document.querySelector(s).getBoundingClientRect();
         const css = (s) => getComputedStyle(document.querySelector(s));
         return { actions: box('.convert-actions').width, header: box('.win-header').height,
                  radius: css('.convert-panel').borderTopLeftRadius, word: css('.format-btn--primary').backgroundColor,
                  buttons: [...document.querySelectorAll('.format-btn')].map((b) => b.textContent),
                  columns: css('.format-grid').gridTemplateColumns.split(' ').length };`,
      );
      assert.deepEqual(layout, {
        actions: 210,
        header: 44,
        radius: '14px',
        word: 'rgb(37, 99, 235)',
        buttons: ['Word', 'PDF', '图片', 'Excel', 'MD', '公众号'],
        columns: 2,
      });

      await copyText(answer);
      await previewHas(driver, '季度结论', 'the copied answer in the preview');
      await waitFor(() => script(driver, 'return !!document.querySelector(".md-preview .md-mermaid svg")'), {
        what: 'the diagram drawn',
        timeout: 20000,
      });
      const seen = await script(
        driver,
        `const p = document.querySelector('.md-preview');
         return { tables: p.querySelectorAll('table').length, math: p.querySelectorAll('.katex').length,
                  code: p.querySelectorAll('.hljs-keyword').length > 0, label: document.querySelector('.convert-preview__label').textContent };`,
      );
      assert.deepEqual(seen, { tables: 1, math: 2, code: true, label: '内容预览' });
      await screenshot(driver, session.artifact('panel-preview.png'));

      await click(driver, 'Word');
      await waitFor(() => text(driver, '.result-card__label'), { what: 'the saved-file row' });
      const name = '报告.docx';
      const saved = path.join(downloads, name);
      assert.equal(sha256(fs.readFileSync(saved)), sha256(producedBytes(defaultFileSize('word'))));
      assert.equal(await text(driver, '.result-card__name'), name);
      const convert = (await serverRequests()).filter((r) => r.path === '/v11/convert-to-word');
      assert.deepEqual(JSON.parse(convert[0].body), { answer, channel: 'desktop' });
      await screenshot(driver, session.artifact('panel-saved.png'));

      await click(driver, '打开文件');
      await waitFor(() => open.read() === `${saved}\n`, { what: 'the file handed to the opener' });
      await click(driver, '打开所在文件夹');
      await waitFor(() => open.read().endsWith(`${downloads}\n`), { what: 'the folder handed to the opener' });

      // The template sheet from the selector, with the stand-in's templates.
      await click(driver, '默认模板');
      await waitFor(() => script(driver, 'return document.querySelectorAll(".template-sheet .template-card, .template-sheet button").length > 3'), {
        what: 'the template sheet',
      });
      await waitFor(async () => ((await text(driver, '.template-sheet')) ?? '').includes('周报'), { what: 'the user templates' });
      await screenshot(driver, session.artifact('panel-templates.png'));
    },
    { env: { PATH: `${open.bin}:${process.env.PATH}` } },
  );
});

test('a copied share link brings the panel forward, parsed, with the texts of its three modes; a hotkey converts the shown mode', { skip }, async (t) => {
  await resetServer();
  await copyText('开始');
  await withSession(
    t,
    async (session) => {
      const { driver } = session;
      // The session's own folder stands for the user's download folder.
      const downloads = session.dirs['default-downloads'];
      await signIn(driver);
      await waitFor(() => script(driver, 'return !!document.querySelector(".account-chip")'), { what: 'signed in' });

      await copyText(LINK);
      await visiblePanel();
      await previewHas(driver, '一种轻量标记语言', "the assistant's answer of the parsed link");
      assert.equal(await text(driver, '.convert-preview__label'), '内容预览 · 来自 deepseek');
      assert.deepEqual(
        await script(driver, 'return [...document.querySelectorAll(".convert-modes__btn")].map((b) => b.textContent)'),
        ['仅AI回答', '完整对话', '含思维链'],
      );
      assert.ok(!(await text(driver, '.md-preview')).includes('什么是 Markdown？'));

      await click(driver, '完整对话');
      await previewHas(driver, '什么是 Markdown？', 'the whole conversation');
      assert.ok(!(await text(driver, '.md-preview')).includes('用户想知道定义。'));
      await click(driver, '含思维链');
      await previewHas(driver, '用户想知道定义。', 'the conversation with its thinking');

      // The hotkey converts what is shown: the conversation with its thinking, as PDF.
      await invoke(driver, 'apply_convert_shortcuts', {
        bindings: ['word', 'pdf', 'image', 'excel', 'md'].map((format, i) => ({ format, accelerator: `CmdOrCtrl+Alt+Digit${i + 1}` })),
      });
      await pressKeys('ctrl+alt+2');
      await waitFor(() => fs.existsSync(path.join(downloads, '报告.pdf')), { what: 'the PDF saved', timeout: 20000 });
      const [request] = (await serverRequests()).filter((r) => r.path === '/v11/convert-to-pdf');
      assert.match(JSON.parse(request.body).answer, /^### 我：\n\n什么是 Markdown？\n\n```thinking\n用户想知道定义。\n```/);
      await waitFor(() => text(driver, '.result-card__name'), { what: 'the saved-file row' });
      assert.equal(await text(driver, '.result-card__name'), '报告.pdf');
    },
  );
});

test('a used-up quota opens the quota overlay and leaves no error line', { skip }, async (t) => {
  await resetServer();
  await setSwitches({ convert: 'quota' });
  await copyText('开始');
  await withSession(
    t,
    async (session) => {
      const { driver } = session;
      // The session's own folder stands for the user's download folder.
      const downloads = session.dirs['default-downloads'];
      await signedInPanel(session);
      await copyText('# 答案\n\n- 一点\n- 两点');
      await previewHas(driver, '两点', 'the answer');
      await click(driver, 'PDF');
      await waitFor(() => script(driver, 'return !!document.querySelector(".overlay-card")'), { what: 'the quota overlay' });
      assert.equal(await script(driver, 'return document.querySelector(".convert-error, .format-btn--loading, .format-btn--done")'), null);
      assert.deepEqual(fs.readdirSync(downloads), []);
    },
  );
});

test("a conversion whose answer stalls midway ends with the page's network text", { skip }, async (t) => {
  await resetServer();
  await setSwitches({ convert: 'stallMidway' });
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    await signedInPanel(session);
    await copyText('# 答案\n\n- 一点\n- 两点');
    await previewHas(driver, '两点', 'the answer');
    await click(driver, 'PDF');
    const clicked = Date.now();
    // Half the answer came, then nothing: the request fails once the stall
    // has lasted its bound (15 s), not never.
    await waitFor(() => text(driver, '.convert-error'), { what: 'the error line', timeout: 40000, interval: 250 });
    t.diagnostic(`the stalled conversion failed after ${Date.now() - clicked} ms`);
    assert.equal(await text(driver, '.convert-error'), '网络请求失败，请检查网络后重试');
    assert.equal(await script(driver, 'return document.querySelector(".format-btn--loading")'), null);
  });
});

test('an update found by the updater shows the pill; a failed install brings it back with its line', { skip }, async (t) => {
  await resetServer();
  await setSwitches({ updateVersion: '9.9.9' });
  await copyText('开始');
  await withSession(t, async (session) => {
    const { driver } = session;
    const label = '发现新版本 v9.9.9，点击更新';
    await waitFor(() => script(driver, 'return !!document.querySelector(".update-pill")'), { what: 'the update pill', timeout: 30000 });
    assert.equal(await script(driver, 'return document.querySelector(".update-pill").getAttribute("aria-label")'), label);
    assert.equal(await text(driver, '.update-pill'), '新版本');
    await startSecondInstance(session);
    await visiblePanel();
    await screenshot(driver, session.artifact('panel-update.png'));
    await click(driver, label);
    await waitFor(() => text(driver, '.convert-actions__update-error'), { what: 'the failed install line', timeout: 30000 });
    assert.equal(await text(driver, '.convert-actions__update-error'), '更新下载失败，请稍后重试');
    assert.equal(await text(driver, '.update-pill'), '新版本');
  });
});
