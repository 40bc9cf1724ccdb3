import { render, waitFor } from '@testing-library/react';
import katex from 'katex';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ParseAnswer } from '../../../../web/src/workspace/preview/parseServer';
import { withMarkupLibraries } from '../../markupLibraries';
import { workerLog, workerStandIn } from '../../parserWorkerStandIn';
import { previewReference } from '../../previewReference';

// For the renderer's reference; each test's own modules load theirs as the page does.
withMarkupLibraries();

const section = (i: number) =>
  [
    `## 第 ${i} 节`,
    `| 名称 | 值 |\n|:---|---:|\n| a${i} | ${i} |`,
    `其中 \\(a_{${i}}^2\\) 成立，see [site](https://example.com/${i}) and [bad](javascript:alert(${i})).`,
    `\\[\n\\frac{${i}}{2}\n\\]`,
    '```math\n' + `x_{${i}}` + '\n```',
    `- item ${i}\n\n- loose ${i}\n\n  more`,
    '```python\nprint(' + i + ')\n```',
    `> quote ${i} <b>raw</b>\n>\n> on`,
  ].join('\n\n');

// Several passes long: sections, then a long one-line list shown in parts, then more sections.
const answer = [
  ...Array.from({ length: 40 }, (_, i) => section(i)),
  Array.from({ length: 400 }, (_, i) => `- 第 ${i} 项 **重点** ${i % 10 ? 'text' : `\\(y_{${i}}\\)`}`).join('\n'),
  ...Array.from({ length: 40 }, (_, i) => section(i + 40)),
  'the end',
].join('\n\n');

// The same, with a footnote: a text that may hold definitions is parsed whole in the worker.
const withNote = answer.replace('the end', 'a note[^n] at the end\n\n[^n]: the note, the end');
// A first block too long to parse before the first paint.
const longFirst = `${'word '.repeat(8000)}\n\n${section(0)}\n\nthe end`;

// The renderer's markup of each text, made once for all the ways it is previewed.
const references = new Map<string, string>();
const reference = (text: string) => references.get(text) ?? references.set(text, previewReference(text)).get(text)!;

beforeEach(() => {
  vi.resetModules();
  workerLog.answered.length = 0;
  workerLog.started.length = 0;
});

afterEach(() => {
  vi.unstubAllGlobals();
});

async function previewed(text: string, strict = false) {
  const { MarkdownPreview } = await import('../../../../web/src/workspace/preview');
  const view = render(strict ? <StrictMode><MarkdownPreview content={text} /></StrictMode> : <MarkdownPreview content={text} />);
  const preview = () => view.container.querySelector('.md-preview') as HTMLElement;
  await waitFor(() => expect(preview().textContent).toContain('the end'), { timeout: 40000 });
  const html = view.container.innerHTML;
  view.unmount();
  return html;
}

describe('the later passes parsed in the worker', () => {
  it.each<[string, (() => void) | null]>([
    ['a worker', () => vi.stubGlobal('Worker', workerStandIn())],
    ['a worker that fails to load', () => vi.stubGlobal('Worker', workerStandIn(true))],
    ['no worker at all', null],
  ])('render the same as the renderer on the whole text, with %s', { timeout: 90000 }, async (mode, install) => {
    install?.();
    expect(await previewed(answer)).toBe(reference(answer));
    const answered = [...workerLog.answered];
    expect(await previewed(withNote)).toBe(reference(withNote));
    const noted = workerLog.answered.length;
    expect(await previewed(longFirst)).toBe(reference(longFirst));
    if (mode === 'a worker') {
      expect(workerLog.started).toEqual([{ url: expect.stringMatching(/\/parserWorker\.ts\b/), options: { type: 'module', name: 'preview-parser' } }]);
      // Everything after the first screenful came from the worker, the list and the last block included.
      expect(answered).toContain('the end');
      expect(answered.some((source) => source.startsWith('- 第 0 项'))).toBe(true);
      expect(answer.indexOf(answered[0])).toBeLessThan(12000);
      // The text with a note: all its blocks, parsed whole, the note among them.
      expect(workerLog.answered.slice(answered.length, noted)).toContain('[^n]: the note, the end');
      // The long first block: from the worker too.
      expect(workerLog.answered[noted]).toMatch(/^word word/);
    } else {
      expect(workerLog.answered).toEqual([]);
    }
  });
});

it('parses in the worker when the effects are run twice, as in development', { timeout: 60000 }, async () => {
  vi.stubGlobal('Worker', workerStandIn());
  // Loaded before, so the preview's first render, whose effects are run twice, has the answer to show.
  const libraries = await import('../../../../web/src/workspace/preview/markupLibraries');
  await Promise.all([libraries.loadLibrary('math'), libraries.loadLibrary('code')]);
  expect(await previewed(answer, true)).toBe(reference(answer));
  expect(workerLog.answered).toContain('the end');
});

describe("the worker's answers", () => {
  type Request = { text: string; from: { at: number }; whole: boolean } | { cancel: true };

  /** The answers of the worker's server to `requests`, numbered from 1, given together. */
  async function answers(...requests: Request[]) {
    const { parseServer } = await import('../../../../web/src/workspace/preview/parseServer');
    const got: ParseAnswer[] = [];
    const serve = parseServer(katex, (answer) => got.push(structuredClone(answer)));
    vi.useFakeTimers();
    try {
      requests.forEach((request, i) => serve({ id: 'cancel' in request ? 1 : i + 1, ...request }));
      await vi.runAllTimersAsync();
    } finally {
      vi.useRealTimers();
    }
    return got;
  }

  it('carry the stages the page would parse, and every formula of them typeset as the page would', async () => {
    const { stageAt } = await import('../../../../web/src/workspace/preview/stages');
    const { LATER_CHARS } = await import('../../../../web/src/workspace/preview/passSizes');
    const { renderMath, mathKey } = await import('../../../../web/src/workspace/preview/renderMath');
    // The page's typesetter, as it is loaded before a formula is drawn.
    await (await import('../../../../web/src/workspace/preview/markupLibraries')).loadLibrary('math');
    const { normalizeMath } = await import('../../../../web/src/workspace/preview/normalizeMath');
    // As the page has it, and long enough for stages.
    const text = normalizeMath([answer, answer, answer].join('\n\n'));
    const from = { at: text.indexOf('## 第 3 节') };
    const got = await answers({ text, from, whole: false });
    expect(got.length).toBeGreaterThan(1);
    for (const [i, { id, from: at, units, next }] of got.entries()) {
      const stage = stageAt(text, at, LATER_CHARS)!;
      expect({ id, from: at, units, next }).toEqual({ id: 1, from: i ? got[i - 1].next : from, units: stage.units, next: stage.cursor });
    }
    expect(got.at(-1)!.next).toBeNull();
    const math = got.flatMap((answer) => answer.math);
    expect(math.map(([key]) => key)).toEqual(expect.arrayContaining([mathKey('a_{3}^2', false), mathKey('\\frac{3}{2}', true), mathKey('x_{3}\n', true), mathKey('y_{0}', false)]));
    for (const [key, typeset] of math) expect(typeset).toEqual(renderMath(key.slice(1), key[0] === 'D'));
  });

  it("carry the whole text's blocks from where the page is, for a text that may hold definitions", async () => {
    const { parseWhole } = await import('../../../../web/src/workspace/preview/parseBlocks');
    const text = (await import('../../../../web/src/workspace/preview/normalizeMath')).normalizeMath(withNote);
    const from = { at: text.indexOf('## 第 50 节') };
    const got = await answers({ text, from, whole: true });
    const whole = parseWhole(text).filter((block) => block.start >= from.at);
    expect(got.flatMap((answer) => answer.units)).toEqual(whole.map((block) => ({ kind: 'block', ...block })));
    expect(got.at(-1)!.units!.at(-1)!.nodes).toMatchObject([{ tagName: 'section', properties: { dataFootnotes: true } }]);
  });

  it('take up a newer request first, and end one the page ends', async () => {
    const text = [answer, answer].join('\n\n');
    const both = await answers({ text, from: { at: 0 }, whole: false }, { text: withNote, from: { at: 0 }, whole: true });
    const ids = both.map((answer) => answer.id);
    expect(ids.slice(0, ids.indexOf(1))).toEqual(ids.filter((id) => id === 2));
    expect(ids.filter((id) => id === 1).length).toBeGreaterThan(1);
    const ended = await answers({ text, from: { at: 0 }, whole: false }, { text: withNote, from: { at: 0 }, whole: true }, { cancel: true });
    expect(ended.every((answer) => answer.id === 2)).toBe(true);
  });
});

it('asks the worker for the rest of a long answer when its document is made, before it is shown', async () => {
  const posted: unknown[] = [];
  vi.stubGlobal(
    'Worker',
    class extends workerStandIn() {
      postMessage(message: Parameters<InstanceType<ReturnType<typeof workerStandIn>>['postMessage']>[0]) {
        posted.push(structuredClone(message));
        super.postMessage(message);
      }
    },
  );
  const { PreviewDocument } = await import('../../../../web/src/workspace/preview/previewDocument');
  const { normalizeMath } = await import('../../../../web/src/workspace/preview/normalizeMath');
  const first = new PreviewDocument(normalizeMath(answer));
  expect(posted).toEqual([{ id: 0, text: first.text, from: { at: expect.any(Number) }, whole: false }]);
  const from = (posted[0] as { from: { at: number } }).from;
  expect(from.at).toBe(first.units.at(-1)!.start + first.units.at(-1)!.source.length + 2);
  // Made after it while it is not shown (a render React left): the first one's parse ends.
  const second = new PreviewDocument(normalizeMath(withNote));
  expect(posted.slice(1)).toEqual([{ id: 0, cancel: true }, { id: 1, text: second.text, from: { at: 0 }, whole: true }]);
  // Shown, it keeps its parse when another is made.
  second.open();
  const third = new PreviewDocument(normalizeMath(longFirst));
  expect(posted.slice(3)).toEqual([{ id: 2, text: third.text, from: { at: 0 }, whole: false }]);
  // The first, shown after all, parses again from where it is.
  first.open();
  expect(posted.slice(4)).toEqual([{ id: 3, text: first.text, from, whole: false }]);
});
