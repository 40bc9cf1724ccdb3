import { act, fireEvent, render, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { PREVIEW_CHARS, previewPart } from '../../../../web/src/workspace/preview/MarkdownPreview';
import { FIRST_SCREEN_BLOCKS, LATER_BLOCKS, REMOVED_BLOCKS } from '../../../../web/src/workspace/preview/passSizes';
import { installFakeIpc } from '../../fakeIpc';
import { withMarkupLibraries } from '../../markupLibraries';

// Each block's rendering, wrapped so a test can see the text of each block rendered.
const rendered = vi.hoisted(() => [] as string[]);
vi.mock('hast-util-to-jsx-runtime', async (importOriginal) => {
  const original = await importOriginal<typeof import('hast-util-to-jsx-runtime')>();
  const textOf = (node: { value?: string; children?: unknown[] }): string =>
    node.value ?? (node.children ?? []).map((child) => textOf(child as typeof node)).join('');
  const toJsxRuntime: typeof original.toJsxRuntime = (tree, options) => {
    rendered.push(textOf(tree as Parameters<typeof textOf>[0]));
    return original.toJsxRuntime(tree, options);
  };
  return { ...original, toJsxRuntime };
});

// Diagrams are drawn by the real library in the program; here a stand-in draws or fails.
const mermaid = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(async (id: string, chart: string) => {
    if (chart.includes('bad')) throw new Error('Parse error on line 1');
    return { svg: `<svg id="${id}"><text>${chart.trim()}</text></svg>` };
  }),
}));
vi.mock('mermaid', () => ({ default: mermaid }));

withMarkupLibraries();

beforeEach(() => {
  rendered.length = 0;
});

async function show(content: string) {
  const view = render(<MarkdownPreview content={content} />);
  await act(async () => {});
  return { ...view, preview: view.container.querySelector('.md-preview') as HTMLElement };
}

describe('MarkdownPreview', () => {
  it('renders GFM, math and code in a md-preview element', async () => {
    const { preview } = await show(
      '# 标题\n\n| a | b |\n|:-:|---|\n| 1 | 2 |\n\nInline \\(x^2\\) and\n\n$$\n\\frac{1}{2}\n$$\n\n```python\nprint(1)\n```\n',
    );
    expect(preview.querySelector('h1')?.textContent).toBe('标题');
    expect(preview.querySelector('th')?.getAttribute('style')).toContain('center');
    expect(preview.querySelectorAll('.katex')).toHaveLength(2);
    expect(preview.querySelector('.katex-display')).not.toBeNull();
    expect(preview.querySelector('.md-code__lang')?.textContent).toBe('python');
    expect(preview.querySelector('.md-code pre code .hljs-built_in')?.textContent).toBe('print');
  });

  it.each<[string, string]>([
    ['a script element', 'before\n\n<script>window.__ran = 1</script>\n\nafter'],
    ['an image with an error handler', 'x <img src="nope" onerror="window.__ran = 1"> y'],
    ['a raw HTML block', '<div onclick="window.__ran = 1"><b>bold?</b></div>'],
    ['an iframe', '<iframe src="javascript:window.__ran = 1"></iframe>'],
  ])('shows %s as text, never as markup', async (_, content) => {
    const { preview } = await show(content);
    expect(preview.querySelector('script, img, div, iframe, b')).toBeNull();
    expect(preview.textContent).toContain('<');
    expect((window as { __ran?: number }).__ran).toBeUndefined();
  });

  it.each([
    ['[go](javascript:alert(1))'],
    ['[go](JaVaScRiPt:alert(1))'],
    ['[go](vbscript:msgbox)'],
    ['[go](data:text/html,<script>alert(1)</script>)'],
    ['![x](javascript:alert(1))'],
  ])('drops the unsafe address of %s', async (content) => {
    const { preview } = await show(content);
    for (const element of preview.querySelectorAll('a, img')) {
      expect(element.getAttribute('href') ?? '').toBe('');
      expect(element.getAttribute('src') ?? '').toBe('');
    }
  });

  it('opens a link in the browser and never navigates the window', async () => {
    const ipc = installFakeIpc({ answers: { 'shell.open': { ok: null } } });
    const { preview } = await show('see [the site](https://example.com/a?b=1) and [bad](javascript:alert(1))');
    const [good, bad] = preview.querySelectorAll('a');
    expect(fireEvent.click(good)).toBe(false);
    expect(fireEvent.click(bad)).toBe(false);
    await waitFor(() => expect(ipc.calls).toEqual([{ cmd: 'shell.open', args: { path: 'https://example.com/a?b=1' } }]));
  });

  it.each<[string, string, string | null, string]>([
    ['thinking in any case', '```Thinking\nstep one\n  step two\n```', 'md-thinking', 'step one\n  step two'],
    ['a one-line fence without language', '```\nls -la\n```', 'md-code', 'ls -la'],
    ['c++ labelled c', '```c++\nint x;\n```', 'md-code', 'int x;'],
  ])('renders %s', async (_, content, className, text) => {
    const { preview } = await show(content);
    const block = preview.querySelector(`.${className}`) as HTMLElement;
    expect(block.querySelector('code, .md-thinking') ?? block).toBeTruthy();
    expect((block.querySelector('code') ?? block).textContent).toBe(text);
    if (content.startsWith('```c++')) expect(block.querySelector('.md-code__lang')?.textContent).toBe('c');
    if (content.startsWith('```\n')) expect(block.querySelector('.md-code__lang')).toBeNull();
  });

  it('renders inline code inline', async () => {
    const { preview } = await show('run `npm test` now');
    expect(preview.querySelector('p > code')?.textContent).toBe('npm test');
    expect(preview.querySelector('.md-code')).toBeNull();
  });

  it('draws a diagram, and shows a broken one as mermaid code with the rest intact', async () => {
    const { preview } = await show('# 图\n\n```mermaid\ngraph TD; A-->B\n```\n\n```mermaid\nbad graph\n```\n\n结尾');
    // The first diagram waits for the library's module to load.
    await waitFor(() => expect(preview.querySelector('.md-mermaid svg')).not.toBeNull());
    expect(mermaid.initialize).toHaveBeenCalledWith({ startOnLoad: false, securityLevel: 'strict', theme: 'neutral' });
    expect(mermaid.render.mock.calls[0][0]).toMatch(/^mermaid-[0-9a-z]+$/);
    await waitFor(() => expect(preview.querySelector('.md-code__lang')?.textContent).toBe('mermaid'));
    expect(preview.querySelector('.md-code code')?.textContent).toBe('bad graph');
    expect(preview.querySelector('h1')?.textContent).toBe('图');
    expect(preview.textContent).toContain('结尾');
  });

  it('renders an unchanged block only once when the text changes elsewhere', async () => {
    const first = '| alpha | beta |\n|---|---|\n| 1 | 2 |\n';
    const second = 'Formula \\(x^2\\) here.\n';
    const { rerender, preview } = await show(`${first}\n${second}\n- item`);
    await act(async () => rerender(<MarkdownPreview content={`${first}\n${second}\n- item changed\n- and another`} />));
    await act(async () => rerender(<MarkdownPreview content={`# New top\n\n${first}\n${second}\n- item changed\n- and another`} />));
    expect(rendered.filter((text) => text.includes('alpha'))).toHaveLength(1);
    expect(rendered.filter((text) => text.includes('Formula'))).toHaveLength(1);
    expect(preview.querySelector('h1')?.textContent).toBe('New top');
    expect(preview.querySelectorAll('li')).toHaveLength(2);
    expect(preview.querySelectorAll('table')).toHaveLength(1);
  });

  // 300 formulas typeset in jsdom: slow on a loaded two-core machine, so the
  // wait is generous (this checks completeness, not speed).
  it('renders a long answer in full after the first screenful', { timeout: 60000 }, async () => {
    const paragraphs = Array.from({ length: 300 }, (_, i) => `Paragraph ${i} with \\(x_${i}\\) and some words to make it longer.`);
    const { preview } = await show(paragraphs.join('\n\n'));
    await waitFor(() => expect(preview.querySelectorAll('p')).toHaveLength(300), { timeout: 50000 });
    expect(preview.querySelectorAll('p')[299].textContent).toContain('Paragraph 299');
    expect(preview.querySelectorAll('.katex')).toHaveLength(300);
  });

  it('adds the same share of a long answer in each later pass, and no more blocks than a pass lays out quickly', { timeout: 60000 }, async () => {
    vi.useFakeTimers();
    try {
      // Paragraphs of one length, so an equal share is an equal count.
      const paragraphs = Array.from({ length: 6000 }, (_, i) => `Paragraph ${String(i).padStart(4, '0')} of a long answer.`);
      const { preview } = await show(paragraphs.join('\n\n'));
      const counts = [preview.querySelectorAll('p').length];
      for (let pass = 0; pass < 4; pass++) {
        await act(async () => {
          vi.advanceTimersToNextFrame();
          vi.advanceTimersByTime(1);
        });
        counts.push(preview.querySelectorAll('p').length);
      }
      const added = counts.slice(1).map((count, i) => count - counts[i]);
      expect(added[0]).toBeGreaterThan(0);
      // Short blocks: a pass of their characters alone would be some 1,200 of them.
      expect(added[0]).toBeLessThanOrEqual(LATER_BLOCKS);
      expect(added.every((n) => Math.abs(n - added[0]) <= 1)).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows a screenful of short blocks in the first pass, not a screenful of their characters', async () => {
    const sections = Array.from({ length: 300 }, (_, i) => `## 第 ${i} 节\n\n- 一点\n- 两点\n\n| 项目 | 数值 |\n| --- | --- |\n| 收入 | ${i} |\n\n一段说明。`);
    const { preview } = await show(sections.join('\n\n'));
    const first = preview.children.length;
    expect(first).toBeGreaterThan(FIRST_SCREEN_BLOCKS / 2);
    expect(first).toBeLessThanOrEqual(FIRST_SCREEN_BLOCKS);
    await waitFor(() => expect(preview.querySelectorAll('h2')).toHaveLength(300), { timeout: 20000 });
    expect(preview.querySelectorAll('table')[299].textContent).toContain('299');
  });

  // Taken down at once, thousands of blocks or list items hold the page for a tenth of a second.
  it.each([
    ['many small blocks', 'h2', (tag: string) => Array.from({ length: 400 }, (_, i) => `## ${tag} ${i}\n\n- ${tag}一点\n- 两点\n\n${tag}的一段说明。`).join('\n\n')],
    ['a long list', 'li', (tag: string) => `# ${tag}\n\n${Array.from({ length: 2000 }, (_, i) => `- ${tag} 第 ${i} 点 **重点**`).join('\n')}`],
  ])('takes a big preview replaced down out of sight, some at a time: %s', { timeout: 60000 }, async (_, counted, answer) => {
    vi.useFakeTimers();
    try {
      const nextFrame = () =>
        act(async () => {
          vi.advanceTimersToNextFrame();
          vi.advanceTimersByTime(1);
        });
      const { container, rerender } = await show(answer('甲'));
      let shown = 0;
      for (let pass = 0; pass < 50 && shown !== (shown = container.querySelectorAll(counted).length); pass++) await nextFrame();
      await act(async () => rerender(<MarkdownPreview content={answer('乙')} />));
      const preview = container.querySelector('.md-preview')!;
      expect(preview.textContent).toContain('乙');
      expect(preview.textContent).not.toContain('甲');
      const left = [container.querySelectorAll(`.md-preview--gone ${counted}`).length];
      while (left.at(-1)! > 0 && left.length < 50) {
        await nextFrame();
        left.push(container.querySelectorAll(`.md-preview--gone ${counted}`).length);
      }
      expect(left[0]).toBe(shown);
      expect(left.at(-1)).toBe(0);
      expect(left.slice(1).every((n, i) => left[i] - n <= REMOVED_BLOCKS)).toBe(true);
      expect(container.querySelectorAll('.md-preview--gone')).toHaveLength(0);
    } finally {
      vi.useRealTimers();
    }
  });

  // Items of their own in each, so that neither is shown from what the other left parsed.
  it.each([
    ['alone', '', '项'],
    ['after a heading', '# 清单\n\n', '条'],
  ])('shows the top of a long list at once and the rest of it after, in one list, %s', async (_, before, word) => {
    const items = Array.from({ length: 2000 }, (_, i) => `- 第 ${i} ${word} **重点** 0123456789`);
    const { preview } = await show(before + items.join('\n'));
    const first = preview.querySelectorAll('li').length;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(items.length / 4);
    await waitFor(() => expect(preview.querySelectorAll('li')).toHaveLength(items.length), { timeout: 20000 });
    expect(preview.querySelectorAll('ul')).toHaveLength(1);
    expect(preview.querySelectorAll('li')[1999].textContent).toBe(`第 1999 ${word} 重点 0123456789`);
  });
  it('keeps what is on screen when the next answer has it too, as the change of a heading', async () => {
    const list = Array.from({ length: 2000 }, (_, i) => `- 第 ${i} 点 **重点** 0123456789`).join('\n');
    const { preview, rerender } = await show(`# 第一个回答\n\n${list}`);
    await waitFor(() => expect(preview.querySelectorAll('li')).toHaveLength(2000), { timeout: 20000 });
    const item = preview.querySelectorAll('li')[1500];
    await act(async () => rerender(<MarkdownPreview content={`# 第二个回答\n\n${list}`} />));
    expect(preview.querySelector('h1')?.textContent).toBe('第二个回答');
    expect(preview.querySelectorAll('li')).toHaveLength(2000);
    expect(preview.querySelectorAll('li')[1500]).toBe(item);
  });
});

describe('a footnote link', () => {
  it('scrolls to its note instead of changing the window address', async () => {
    const ipc = installFakeIpc({ answers: { 'shell.open': { ok: null } } });
    const { preview } = await show('text[^1]\n\n[^1]: the note');
    const note = preview.querySelector('li[id]') as HTMLElement;
    note.scrollIntoView = vi.fn();
    const link = preview.querySelector('sup a') as HTMLAnchorElement;
    expect(fireEvent.click(link)).toBe(false);
    expect(note.scrollIntoView).toHaveBeenCalled();
    expect(location.hash).toBe('');
    expect(ipc.calls).toEqual([]);
  });
});

describe('a very long answer', () => {
  const line = '- 第二点 **重点** 0123456789\n';
  const lines = (chars: number) => line.repeat(Math.ceil(chars / line.length));

  it.each<[string, string, string]>([
    ['at the bound, whole', 'x'.repeat(PREVIEW_CHARS), 'x'.repeat(PREVIEW_CHARS)],
    ['past it, up to the last line end before it', lines(PREVIEW_CHARS + 100), lines(PREVIEW_CHARS + 100).slice(0, lines(PREVIEW_CHARS + 100).lastIndexOf('\n', PREVIEW_CHARS))],
    ['one endless line, at the bound', 'y'.repeat(PREVIEW_CHARS + 5), 'y'.repeat(PREVIEW_CHARS)],
    ['one endless line, never halving a character', 'z'.repeat(PREVIEW_CHARS - 1) + '😀tail', 'z'.repeat(PREVIEW_CHARS - 1)],
  ])('is previewed %s', (_, content, part) => {
    expect(previewPart(content)).toBe(part);
  });

  it('renders its beginning and says so outside the preview element', async () => {
    const content = `${'x'.repeat(PREVIEW_CHARS - 10)}\nTAIL-MARK and more\n`;
    const { container, preview } = await show(content);
    await waitFor(() => expect(preview.textContent?.trim().length).toBe(PREVIEW_CHARS - 10));
    expect(preview.textContent).not.toContain('TAIL-MARK');
    const notice = container.querySelector('.md-preview-more');
    expect(notice?.textContent).toBe('预览仅显示开头部分，转换使用完整内容');
    expect(preview.contains(notice)).toBe(false);
  });

  it('shows no notice for an answer within the bound', async () => {
    const { container } = await show('# 短回答\n');
    expect(container.querySelector('.md-preview-more')).toBeNull();
  });
});
