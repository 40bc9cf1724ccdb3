import { render } from '@testing-library/react';
import Markdown from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { describe, expect, it } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { withMarkupLibraries } from '../../markupLibraries';

withMarkupLibraries();

// The markup of an element tree, with style attributes read through the
// style object so that "a:1px" and "a: 1px;" compare equal.
function shape(node: Node): unknown {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent;
  if (!(node instanceof Element)) return null;
  const attributes = Object.fromEntries(
    Array.from(node.attributes)
      .filter((a) => a.name !== 'xmlns')
      .map((a) => [a.name, a.name === 'style' ? (node as HTMLElement).style.cssText : a.value]),
  );
  return [node.namespaceURI, node.localName, attributes, Array.from(node.childNodes).map(shape)];
}

// The same text rendered by rehype-katex in the renderer's pipeline.
function reference(text: string): unknown {
  const { container, unmount } = render(
    <div>
      <Markdown remarkPlugins={[remarkGfm, remarkMath]} rehypePlugins={[rehypeKatex]}>
        {text}
      </Markdown>
    </div>,
  );
  const math = Array.from(container.querySelectorAll('.katex-display, .katex-error, :not(.katex-display) > .katex')).map(shape);
  unmount();
  return math;
}

describe('math in the preview', () => {
  it.each<[string, string]>([
    ['inline math', 'Energy $E = mc^2$ and $\\frac{a}{b}$ here.'],
    ['display math', '$$\n\\sum_{i=1}^{n} \\frac{x_i^2}{\\sqrt{i}} = \\int_0^1 f(t)\\,dt\n$$'],
    ['a fenced math block', '```math\n\\alpha + \\beta\n```'],
    ['double dollars in a line', 'so $$x^2 + y^2$$ holds'],
    ['math in a table and a list', '| a |\n|---|\n| $x_1$ |\n\n- $\\sqrt{2}$'],
    ['malformed math', 'broken $\\frac{1}{$ and $\\unknownmacro{x}$ text'],
    ['a line break in display math', '$$\na \\\\ b\n$$'],
    ['markup-like source', 'less $a < b & c > d$ more'],
  ])('typesets %s as rehype-katex does', (_, text) => {
    const { container, unmount } = render(<MarkdownPreview content={text} />);
    const preview = container.querySelector('.md-preview') as HTMLElement;
    const ours = Array.from(preview.querySelectorAll('.katex-display, .katex-error, :not(.katex-display) > .katex')).map(shape);
    unmount();
    expect(ours.length).toBeGreaterThan(0);
    expect(ours).toEqual(reference(text));
  });
});
