import { act, render, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { isLoaded, librariesNeeded } from '../../../../web/src/workspace/preview/markupLibraries';

const needs = (source: string) => librariesNeeded([{ source }]);

describe('librariesNeeded', () => {
  it.each<[string, string, string[]]>([
    ['plain text, a heading and a table', '# 标题\n\n| a | b |\n|---|---|\n| 1 | 2 |', []],
    ['a nested list indented by two', '- a\n  - b\n  - c', []],
    ['inline math', 'so $x^2$ holds', ['math']],
    ['a math fence', '```math\n\\alpha\n```', ['math', 'code']],
    ['a fenced code block', '```js\nlet a\n```', ['code']],
    ['a tilde fence', '~~~\nplain\n~~~', ['code']],
    ['an indented code block', 'text\n\n    code', ['code']],
    ['indented code in a quote', '>     code', ['code']],
    ['a tab-indented code block in a list', '- item\n\n\tcode', ['code']],
    ['math and code', '$a$\n\n```\nb\n```', ['math', 'code']],
  ])('%s', (_, source, expected) => {
    expect(needs(source)).toEqual(expected);
  });
});

describe('the preview and its libraries', () => {
  it('shows an answer without formulas or code at once, loading neither library', async () => {
    const view = render(<MarkdownPreview content={'# 回答\n\n- 一点\n- 两点'} />);
    await act(async () => {});
    expect(view.container.querySelectorAll('li')).toHaveLength(2);
    expect(isLoaded('math')).toBe(false);
    expect(isLoaded('code')).toBe(false);
  });

  it('keeps the answer on screen until the next one can be drawn with its formulas and code', async () => {
    const view = render(<MarkdownPreview content="第一个回答" />);
    await act(async () => {});
    view.rerender(<MarkdownPreview content={'第二个 $E = mc^2$\n\n```python\nprint(1)\n```'} />);
    const preview = view.container.querySelector('.md-preview') as HTMLElement;
    expect(preview.textContent).toBe('第一个回答');
    await waitFor(() => expect(preview.querySelector('.katex')).not.toBeNull());
    expect(preview.textContent).not.toContain('第一个回答');
    expect(preview.querySelector('.md-code pre code .hljs-built_in')?.textContent).toBe('print');
    expect(isLoaded('math') && isLoaded('code')).toBe(true);
  });

  it('draws a formula as its source in the error colour and code as plain text when neither chunk can be loaded', async () => {
    vi.resetModules();
    const unloadable = () => {
      throw new Error('chunk not found');
    };
    vi.doMock('../../../../web/src/workspace/preview/mathLibrary', unloadable);
    vi.doMock('../../../../web/src/workspace/preview/codeLibrary', unloadable);
    try {
      const { MarkdownPreview: Fresh } = await import('../../../../web/src/workspace/preview');
      const view = render(<Fresh content={'式 $a<b$\n\n```python\nprint("<i>")\n```'} />);
      const preview = view.container.querySelector('.md-preview') as HTMLElement;
      await waitFor(() => expect(preview.querySelector('.katex-error')).not.toBeNull());
      const error = preview.querySelector('.katex-error') as HTMLElement;
      expect([error.textContent, error.style.color, error.hasAttribute('title')]).toEqual(['a<b', 'rgb(204, 0, 0)', false]);
      const code = preview.querySelector('.md-code pre code') as HTMLElement;
      expect([code.textContent, code.children.length]).toEqual(['print("<i>")', 0]);
    } finally {
      vi.doUnmock('../../../../web/src/workspace/preview/mathLibrary');
      vi.doUnmock('../../../../web/src/workspace/preview/codeLibrary');
      vi.resetModules();
    }
  });
});
