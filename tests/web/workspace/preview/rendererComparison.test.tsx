import { act, render } from '@testing-library/react';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { withMarkupLibraries } from '../../markupLibraries';
import { workerLog, workerStandIn } from '../../parserWorkerStandIn';
import { previewReference } from '../../previewReference';

// The preview, run to its last pass, against the renderer on the whole text,
// over Markdown no one here wrote: the published CommonMark examples (the commonmark-spec package).
// The passes are tried at the product's sizes and at small ones, so that a
// pass boundary falls on every kind of block and between every two of them.
// The product's sizes are the module's own; every size is read through
// `current`, so a test switches between them.
type Sizes = Record<string, number>;
const sizes = vi.hoisted(() => {
  const small: Sizes = {
    FIRST_SCREEN_CHARS: 240,
    FIRST_SCREEN_BLOCKS: 4,
    SHORT_ANSWER_CHARS: 480,
    LATER_CHARS: 720,
    LATER_BLOCKS: 3,
    LIST_PART_CHARS: 160,
    REMOVED_BLOCKS: 2,
  };
  return { small, product: {} as Sizes, current: small };
});
vi.mock('../../../../web/src/workspace/preview/passSizes', async (importOriginal) => {
  Object.assign(sizes.product, await importOriginal<Sizes>());
  const read = (name: string) => ({ enumerable: true, get: () => sizes.current[name] });
  return Object.defineProperties({}, Object.fromEntries(Object.keys(sizes.product).map((name) => [name, read(name)])));
});

withMarkupLibraries();

// The examples' tabs are written as arrows.
const examples: string[] = (createRequire(import.meta.url)('commonmark-spec').tests as { markdown: string }[]).map((test) =>
  test.markdown.replaceAll('→', '\t'),
);

// The smallest inputs of six ways a cut into blocks can depart from the whole text.
const departures: [string, string][] = [
  ['a definition with an escaped bracket', '[a\\]]: /u\n\n[a\\]]'],
  ['a definition in a quote', '[a]\n\n> [a]: /u'],
  ['a definition in a list item', '[a]\n\n- [a]: /u'],
  ['a definition over two lines', '[a\nb]: /u\n\n[a b]'],
  ['a list begun by an indented item', 'a\n\n  - b\n\n- c'],
  ['an empty item with CRLF line ends', '-\r\n  a\r\n\r\n- b'],
  ['a fence in a list item', '- a\n\n  ```\nb\n```\n\nc'],
  ['a paragraph before a fence in a list item', '**b**\n\n- a\n\n  ```\nx\n```\n\n**b**'],
  ['a numbered line after indented code', '    x\n\n2. a'],
  ['an empty item after indented code', '    x\n\n-\n  a'],
];

// A seeded shuffle, so every run compares the same documents.
function shuffled<T>(items: readonly T[], seed: number): T[] {
  const out = [...items];
  let state = seed;
  for (let i = out.length - 1; i > 0; i--) {
    state = (state * 1103515245 + 12345) % 2147483648;
    const j = state % (i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// Plain text of exactly `chars` characters, in paragraphs of about a
// thousand, so that where a pass ends in characters is where it ends in the text.
function filler(chars: number): string {
  let text = '';
  let paragraph = '';
  while (text.length + paragraph.length < chars) {
    paragraph += 'Filler text of plain words, ';
    if (paragraph.length > 970) {
      text += `${paragraph}end.\n\n`;
      paragraph = '';
    }
  }
  return (text + paragraph).slice(0, chars);
}

// Documents of `count` examples each, joined by blank lines.
function joined(order: readonly string[], count: number): string[] {
  const documents: string[] = [];
  for (let i = 0; i < order.length; i += count) documents.push(order.slice(i, i + count).join('\n\n'));
  return documents;
}

// Long lists of one-line items: every line of the examples an item, and every example flattened into one.
function lists(marker: string): string[] {
  const lines = examples.flatMap((example) => example.split('\n')).filter((line) => line.trim() !== '');
  const flat = examples.map((example) => example.replace(/\s*\n\s*/g, ' ').trim()).filter(Boolean);
  return [...joinedItems(lines, marker), ...joinedItems(flat, marker)];
}

function joinedItems(items: readonly string[], marker: string): string[] {
  const documents: string[] = [];
  for (let i = 0; i < items.length; i += 60) {
    documents.push(`${items.slice(i, i + 60).map((item, n) => `${marker.replace('N', String(n + 1))} ${item}`).join('\n')}\n\nthe end`);
  }
  return documents;
}

beforeAll(() => {
  vi.useFakeTimers();
});

afterAll(() => {
  vi.useRealTimers();
});

type Preview = typeof MarkdownPreview;

/** The preview's code loaded anew: nothing parsed before, as in a panel that just opened. */
async function freshPreview(): Promise<Preview> {
  vi.resetModules();
  const preview = await import('../../../../web/src/workspace/preview');
  const libraries = await import('../../../../web/src/workspace/preview/markupLibraries');
  await Promise.all([libraries.loadLibrary('math'), libraries.loadLibrary('code')]);
  return preview.MarkdownPreview;
}

/**
 * Whether the preview shows a beginning of the whole text's markup: its
 * top-level nodes those of the whole text, the last of them perhaps a long
 * list with its first items only.
 */
function beginsWith(preview: Element, whole: Element): boolean {
  // React may make two text nodes where the markup has one.
  const shown = preview.cloneNode(true);
  shown.normalize();
  const [nodes, wholeNodes] = [shown.childNodes, whole.childNodes];
  return Array.from(nodes).every((node, i) => {
    const other = wholeNodes[i];
    if (!other || node.isEqualNode(other)) return !!other;
    if (i < nodes.length - 1) return false;
    // Raw HTML shown as text runs on into the text of the blocks after it.
    if (node.nodeType === Node.TEXT_NODE) return other.nodeType === Node.TEXT_NODE && other.textContent!.startsWith(node.textContent!);
    if (!(node instanceof Element) || !/^[ou]l$/.test(node.localName)) return false;
    const items = node.childNodes;
    return (
      node.cloneNode(false).isEqualNode(other.cloneNode(false)) &&
      Array.from(items).every((item, j) => item.isEqualNode(other.childNodes[j]) || (j === items.length - 1 && item.textContent === '\n'))
    );
  });
}

/**
 * The preview's markup of `text` once its last pass is in, and whether every
 * pass before showed a beginning of the whole text's markup (`reference`).
 */
async function previewed(Preview: Preview, view: ReturnType<typeof render> | null, text: string, reference: string) {
  const whole = document.createElement('div');
  whole.innerHTML = reference;
  const element = <Preview content={text} />;
  if (view) view.rerender(element);
  else view = render(element);
  await act(async () => {});
  const shown = () => view.container.querySelector('.md-preview')!;
  let passesRight = beginsWith(shown(), whole.firstElementChild!);
  // To the last pass: till no timer is left, or (the worker's idle timer) nothing changes for a while.
  for (let frames = 0, still = 0; vi.getTimerCount() > 0 && still < 60; frames++) {
    if (frames > 10000) throw new Error('the preview never finished');
    const before = view.container.innerHTML;
    await act(async () => {
      vi.advanceTimersToNextFrame();
      vi.advanceTimersByTime(1);
    });
    still = view.container.innerHTML === before ? still + 1 : 0;
    if (!still) passesRight &&= beginsWith(shown(), whole.firstElementChild!);
  }
  return { view, html: view.container.innerHTML, passesRight };
}

/**
 * Each text previewed, the ones that differ from the renderer's markup of the
 * whole text at the last pass, and those a pass before showed something of
 * that is not the whole text's. Each in a preview of its own that has parsed
 * nothing before (`fresh`), or all in turn in one preview that keeps what it
 * parsed across them and across the cases, as in the panel: a block seen
 * before may be reused.
 */
async function differing(texts: readonly string[], fresh: boolean, Shared: Preview) {
  const wrong: string[] = [];
  const wrongOnTheWay: string[] = [];
  let view: ReturnType<typeof render> | null = null;
  for (const text of texts) {
    if (fresh) view?.unmount();
    const reference = previewReference(text);
    const shown = await previewed(fresh ? await freshPreview() : Shared, fresh ? null : view, text, reference);
    view = shown.view;
    if (shown.html !== reference) wrong.push(text);
    if (!shown.passesRight) wrongOnTheWay.push(text);
  }
  return { wrong, wrongOnTheWay };
}

async function expectSame(texts: readonly string[], { fresh = false, preview = MarkdownPreview } = {}) {
  const { wrong, wrongOnTheWay } = await differing(texts, fresh, preview);
  // The figures first (documents equal at the last pass, and on the way there), then the smallest texts that differ.
  const smallest = [...new Set([...wrong, ...wrongOnTheWay])].sort((a, b) => a.length - b.length).slice(0, 5);
  const all = `${texts.length}/${texts.length}`;
  expect({ equal: `${texts.length - wrong.length}/${texts.length}`, everyPass: `${texts.length - wrongOnTheWay.length}/${texts.length}`, smallest }).toEqual({
    equal: all,
    everyPass: all,
    smallest: [],
  });
}

// Every text as it grows line by line, shown in one preview as while someone types it.
const grown = (text: string) => text.split('\n').map((_, i, lines) => lines.slice(0, i + 1).join('\n'));

describe('the preview against the renderer on the whole text', () => {
  describe.each<[string, Sizes]>([
    ['small passes', sizes.small],
    ['the product’s passes', sizes.product],
  ])('with %s', (_, passSizes) => {
    beforeAll(() => {
      sizes.current = passSizes;
    });

    // After plain text such that the first pass ends in it, at every character
    // (every second one at the product's sizes), and just before and after it.
    const atBoundary = (text: string) =>
      Array.from({ length: text.length + 20 }, (_, i) => i - 10)
        .filter((at) => passSizes === sizes.small || at % 2 === 0)
        .map((at) => `${filler(passSizes.FIRST_SCREEN_CHARS - at - 2)}\n\n${text}\n\n${filler(passSizes.SHORT_ANSWER_CHARS)}`);

    it.each(departures)('renders %s the same, alone and where a pass ends', { timeout: 60000 }, async (_, text) => {
      await expectSame([text, ...atBoundary(text)], { fresh: true });
    });

    it('renders every example the same, alone', { timeout: 120000 }, async () => {
      await expectSame(passSizes === sizes.small ? examples : examples.filter((example) => example.includes('\n')));
    });

    it('renders the examples joined into documents of several passes the same', { timeout: 120000 }, async () => {
      if (passSizes === sizes.small) {
        await expectSame([...joined(examples, 40), ...joined(shuffled(examples, 1), 40), ...joined(shuffled(examples, 2), 25)]);
      } else {
        // Three times over, in three orders: longer than three of the product's passes.
        await expectSame([[1, 2, 3].flatMap((seed) => shuffled(examples, seed)).join('\n\n'), examples.join('\n\n')]);
      }
    });

    it('renders the examples as long lists of one-line items the same', { timeout: 120000 }, async () => {
      const all = [...lists('-'), ...lists('N.')];
      await expectSame(passSizes === sizes.small ? all : [all.slice(0, 12).join('\n\n')]);
    });

    it('renders documents the same at every line as they grow', { timeout: 120000 }, async () => {
      if (passSizes === sizes.small) {
        await expectSame(joined(shuffled(examples, 3), 30).slice(0, 3).flatMap(grown));
      } else {
        // Growing where the first pass ends, between plain text that makes it long.
        const [before, after] = [filler(passSizes.FIRST_SCREEN_CHARS - 400), filler(passSizes.SHORT_ANSWER_CHARS)];
        await expectSame(grown(examples.slice(200, 215).join('\n\n')).map((middle) => `${before}\n\n${middle}\n\n${after}`));
      }
    });
  });

  // The later stages parsed in the worker, as in the program.
  describe('with small passes and the parser worker', () => {
    let preview: Preview;
    beforeAll(async () => {
      sizes.current = sizes.small;
      vi.stubGlobal('Worker', workerStandIn());
      preview = await freshPreview();
    });
    afterAll(() => {
      vi.unstubAllGlobals();
    });

    it('renders the examples joined, as lists and as they grow the same', { timeout: 120000 }, async () => {
      const growing = joined(shuffled(examples, 4), 30).slice(0, 1).flatMap(grown);
      await expectSame([...joined(shuffled(examples, 5), 40), ...lists('-').slice(0, 10), ...growing], { preview });
      // Stages and list parts came from the worker.
      expect(workerLog.answered.length).toBeGreaterThan(100);
    });
  });
});
