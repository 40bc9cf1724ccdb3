import { render, waitFor } from '@testing-library/react';
import katex from 'katex';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ParseRequest } from '../../../../web/src/workspace/preview/parseBlocks';
import { withMarkupLibraries } from '../../markupLibraries';
import { previewReference } from '../../previewReference';

// For the renderer's reference; each test's own modules load theirs as the page does.
withMarkupLibraries();

// jsdom has no Worker. This one runs the worker's own answer in this thread
// and copies every message both ways as a real one would (structured clone);
// `broken` fails to load, as a worker whose script cannot be fetched does.
const parsedInWorker: string[] = [];
let started: { url: string; options?: WorkerOptions }[] = [];

class FakeWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  constructor(
    url: URL,
    options: WorkerOptions | undefined,
    private broken: boolean,
  ) {
    started.push({ url: url.href, options });
    if (broken) setTimeout(() => this.onerror?.(new Event('error')));
  }
  postMessage(message: ParseRequest) {
    if (this.broken) return;
    const request = structuredClone(message);
    setTimeout(async () => {
      const { answerParse } = await import('../../../../web/src/workspace/preview/parseBlocks');
      for (const run of request.runs) parsedInWorker.push(...run.sources);
      this.onmessage?.({ data: structuredClone(answerParse(request, katex)) } as MessageEvent);
    });
  }
  terminate() {}
}

const workerClass = (broken: boolean) =>
  class extends FakeWorker {
    constructor(url: URL, options?: WorkerOptions) {
      super(url, options, broken);
    }
  };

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

beforeEach(() => {
  vi.resetModules();
  parsedInWorker.length = 0;
  started = [];
});

afterEach(() => {
  vi.unstubAllGlobals();
});

async function previewed(text: string) {
  const { MarkdownPreview } = await import('../../../../web/src/workspace/preview');
  const view = render(<MarkdownPreview content={text} />);
  const preview = () => view.container.querySelector('.md-preview') as HTMLElement;
  await waitFor(() => expect(preview().textContent).toContain('the end'), { timeout: 40000 });
  const html = view.container.innerHTML;
  view.unmount();
  return html;
}

describe('the later passes parsed in the worker', () => {
  it.each<[string, (() => void) | null]>([
    ['a worker', () => vi.stubGlobal('Worker', workerClass(false))],
    ['a worker that fails to load', () => vi.stubGlobal('Worker', workerClass(true))],
    ['no worker at all', null],
  ])('render the same as the renderer on the whole text, with %s', { timeout: 90000 }, async (mode, install) => {
    install?.();
    const html = await previewed(answer);
    expect(html).toBe(previewReference(answer));
    if (mode === 'a worker') {
      expect(started).toEqual([{ url: expect.stringMatching(/\/parserWorker\.ts\b/), options: { type: 'module', name: 'preview-parser' } }]);
      // Everything after the first screenful came from the worker, the list's parts and the last block included.
      expect(parsedInWorker).toContain('the end');
      expect(parsedInWorker.filter((source) => source.startsWith('- 第')).length).toBeGreaterThan(1);
      expect(answer.indexOf(parsedInWorker[0])).toBeLessThan(12000);
    } else {
      expect(parsedInWorker).toEqual([]);
    }
  });
});

describe("the worker's answer", () => {
  it('carries each block its own elements and every formula of them typeset as the page would', async () => {
    const { answerParse, parseRuns } = await import('../../../../web/src/workspace/preview/parseBlocks');
    const { renderMath, mathKey } = await import('../../../../web/src/workspace/preview/renderMath');
    // The page's typesetter, as it is loaded before a formula is drawn.
    await (await import('../../../../web/src/workspace/preview/markupLibraries')).loadLibrary('math');
    const runs = [
      { sources: ['# a $x$', '$$\ny^2\n$$\n', '```math\nz\n```', 'text[^1]\n\n[^1]: note $w$'], alone: false },
      { sources: ['- one $\\bad{$\n- two'], alone: true },
    ];
    const answered = structuredClone(answerParse({ id: 7, runs }, katex));
    expect(answered.id).toBe(7);
    expect(answered.blocks).toEqual(parseRuns(runs));
    expect(answered.math.map(([key]) => key).sort()).toEqual(
      [mathKey('x', false), mathKey('y^2', true), mathKey('z\n', true), mathKey('w', false), mathKey('\\bad{', false)].sort(),
    );
    for (const [key, math] of answered.math) expect(math).toEqual(renderMath(key.slice(1), key[0] === 'D'));
  });
});
