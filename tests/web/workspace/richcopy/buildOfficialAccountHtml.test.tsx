import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { buildOfficialAccountHtml, plainTextOf } from '../../../../web/src/workspace/richcopy';
import { withMarkupLibraries } from '../../markupLibraries';

withMarkupLibraries();

// A style attribute as its declarations, in order: [property, value].
function declarations(style: string | null): [string, string][] {
  return (style ?? '')
    .split(/;(?=(?:[^"]*"[^"]*")*[^"]*$)/)
    .map((part) => part.trim())
    .filter(Boolean)
    .map((part) => {
      const colon = part.indexOf(':');
      return [part.slice(0, colon).trim(), part.slice(colon + 1).trim()];
    });
}

const ink = ['color', '#2b2b2b'] as [string, string];
const expected: Record<string, [string, string][]> = {
  p: [['margin', '0 0 16px'], ['font-size', '15px'], ['line-height', '1.75'], ink],
  h1: [['margin', '26px 0 16px'], ['font-size', '22px'], ['font-weight', '700'], ['line-height', '1.4'], ink],
  h2: [['margin', '22px 0 14px'], ['font-size', '19px'], ['font-weight', '700'], ['line-height', '1.4'], ink],
  h3: [['margin', '20px 0 12px'], ['font-size', '17px'], ['font-weight', '600'], ['line-height', '1.4'], ink],
  h4: [['margin', '18px 0 10px'], ['font-size', '15px'], ['font-weight', '600'], ink],
  h5: [['margin', '16px 0 10px'], ['font-size', '14px'], ['font-weight', '600'], ink],
  h6: [['margin', '16px 0 10px'], ['font-size', '14px'], ['font-weight', '600'], ['color', '#666666']],
  ul: [['margin', '0 0 16px'], ['padding-left', '24px']],
  ol: [['margin', '0 0 16px'], ['padding-left', '24px']],
  li: [['margin', '0 0 8px'], ['font-size', '15px'], ['line-height', '1.75'], ink],
  blockquote: [
    ['margin', '0 0 16px'],
    ['padding', '10px 16px'],
    ['border-left', '4px solid #2563eb'],
    ['background', '#f7f5f0'],
    ['color', '#666666'],
  ],
  pre: [
    ['margin', '0 0 16px'],
    ['padding', '14px 16px'],
    ['background', '#f6f8fa'],
    ['border-radius', '6px'],
    ['overflow-x', 'auto'],
    ['font-size', '13px'],
    ['line-height', '1.6'],
  ],
  table: [['width', '100%'], ['border-collapse', 'collapse'], ['margin', '0 0 16px'], ['font-size', '14px']],
  td: [['border', '1px solid #e5e7eb'], ['padding', '8px 12px']],
  a: [['color', '#2563eb'], ['text-decoration', 'none']],
  strong: [['font-weight', '700']],
  em: [['font-style', 'italic']],
  hr: [['border', 'none'], ['border-top', '1px solid #e5e7eb'], ['margin', '20px 0']],
  img: [['max-width', '100%'], ['height', 'auto']],
};
const th: [string, string][] = [
  ['border', '1px solid #e5e7eb'],
  ['padding', '8px 12px'],
  ['background', '#f7f5f0'],
  ['font-weight', '600'],
  ['text-align', 'left'],
];
const mono = ['font-family', 'Menlo, Consolas, monospace'] as [string, string];
const inlineSpan: [string, string][] = [['display', 'inline']];

const fixture = [
  '# H1', '## H2', '### H3', '#### H4', '##### H5', '###### H6',
  'A paragraph with **bold**, *em*, `code` and [a link](https://example.com) & more.',
  '> quoted',
  '---',
  '| left | mid |\n|------|:---:|\n| 1 | 2 |',
  '```js\nlet a = 1;\n```',
  '![pic](https://example.com/p.png)',
  '- one\n- two\n  - nested',
  '1. first\n\n   second paragraph\n2. next',
  '\\(x^2\\)',
  '```thinking\nhmm\n```',
].join('\n\n');

async function copied(content: string) {
  const { container } = render(<MarkdownPreview content={content} />);
  await act(async () => {});
  const preview = container.querySelector('.md-preview')!;
  const before = preview.innerHTML;
  const html = buildOfficialAccountHtml(preview);
  expect(preview.innerHTML).toBe(before);
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return { html, section: doc.body.firstElementChild as HTMLElement };
}

describe('buildOfficialAccountHtml', () => {
  it('wraps the copy in a section with the body style, quotes escaped', async () => {
    const { html, section } = await copied('hi');
    expect(html.startsWith('<section style="font-size: 15px; line-height: 1.75; color: #2b2b2b; font-family: -apple-system, BlinkMacSystemFont, &quot;PingFang SC&quot;, &quot;Helvetica Neue&quot;, sans-serif; word-break: break-word;"><p')).toBe(true);
    expect(declarations(section.getAttribute('style'))).toEqual([
      ['font-size', '15px'],
      ['line-height', '1.75'],
      ink,
      ['font-family', '-apple-system, BlinkMacSystemFont, "PingFang SC", "Helvetica Neue", sans-serif'],
      ['word-break', 'break-word'],
    ]);
    expect(section.querySelector('.md-preview')).toBeNull();
  });

  it.each(Object.keys(expected))('gives every %s its style, property by property', async (tag) => {
    const { section } = await copied(fixture);
    // The second column is centred: its cells carry their own alignment (checked below).
    const elements = section.querySelectorAll(tag === 'td' ? 'td:first-child' : tag);
    expect(elements.length).toBeGreaterThan(0);
    for (const element of elements) expect(declarations(element.getAttribute('style'))).toEqual(expected[tag]);
  });

  it('styles code by where it stands and leaves the highlighting, math and thinking unstyled', async () => {
    const { section } = await copied(fixture);
    expect(declarations(section.querySelector('p > code')!.getAttribute('style'))).toEqual([
      mono, ['font-size', '90%'], ['background', '#f0f0f0'], ['padding', '2px 5px'], ['border-radius', '4px'],
    ]);
    expect(declarations(section.querySelector('pre > code')!.getAttribute('style'))).toEqual([mono, ['font-size', '100%']]);
    expect(section.querySelector('.md-code')!.getAttribute('style')).toBeNull();
    expect(section.querySelector('.md-code__lang')!.getAttribute('style')).toBeNull();
    expect(section.querySelector('pre span[class^="hljs-"]')!.getAttribute('style')).toBeNull();
    expect(section.querySelector('.md-thinking')!.getAttribute('style')).toBeNull();
  });

  it('puts a centred column after the header style, so the centring wins', async () => {
    const { section } = await copied(fixture);
    const [left, mid] = section.querySelectorAll('th');
    expect(declarations(left.getAttribute('style'))).toEqual(th);
    expect(declarations(mid.getAttribute('style'))).toEqual([...th, ['text-align', 'center']]);
    expect(declarations(section.querySelector('td + td')!.getAttribute('style'))).toEqual([
      ...expected.td,
      ['text-align', 'center'],
    ]);
  });

  it('flattens list items into inline spans around their nested blocks', async () => {
    const { section } = await copied('- one\n- two\n  - nested\n\n---\n\n1. first\n\n   second\n2. next');
    const [one, two, nested] = section.querySelectorAll('ul > li');
    expect(one.innerHTML).toBe('<span style="display: inline;">one</span>');
    expect(two.children[0].outerHTML).toBe('<span style="display: inline;">two\n</span>');
    expect(two.children[1].localName).toBe('ul');
    expect(nested.innerHTML).toBe('<span style="display: inline;">nested</span>');
    const first = section.querySelector('ol > li')!;
    expect(first.children).toHaveLength(1);
    const outer = first.children[0];
    expect(declarations(outer.getAttribute('style'))).toEqual(inlineSpan);
    expect(Array.from(outer.children, (span) => [span.localName, span.getAttribute('style'), span.textContent])).toEqual([
      ['span', 'display: inline;', 'first'],
      ['span', 'display: inline;', 'second'],
    ]);
    expect(section.querySelectorAll('li p')).toHaveLength(0);
  });

  it('gives a plain text with the texts and the line breaks of the HTML only', async () => {
    const { html } = await copied('## 标题\n\n段落 a < b & c');
    expect(plainTextOf(html)).toBe('标题\n段落 a < b & c');
  });
});
