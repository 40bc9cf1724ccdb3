import { act, render, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { previewReference } from '../../previewReference';

const section = (i: number) =>
  [
    `## 第 ${i} 节`,
    `| 名称 | 值 |\n|:---|---:|\n| a${i} | ${i} |`,
    `其中 \\(a_{${i}}^2\\) 成立，see [site](https://example.com/${i}) and [bad](javascript:alert(${i})).`,
    `\\[\n\\frac{${i}}{2}\n\\]`,
    `- item ${i}\n\n- loose ${i}\n\n  more`,
    '```python\nprint(' + i + ')\n```',
    `> quote ${i}\n>\n> on`,
  ].join('\n\n');

// A thousand one-line items: long enough to be shown in parts.
const longList = (item: (i: number) => string) => Array.from({ length: 1000 }, (_, i) => item(i)).join('\n');

const answers: [string, string][] = [
  [
    'every kind of block',
    [
      '# 标题\n\ntext with `code`, ~~struck~~, www.example.com and <b>raw</b> &amp; more',
      '- [x] done\n- [ ] open',
      '<div onclick="x()">\n\nhtml block\n\n</div>',
      '<!-- a\n\nb -->',
      '![pic](javascript:alert(1)) ![ok](https://example.com/a.png "t")',
      '***',
      '    indented code',
      '```\nplain\n```',
      '```thinking\nstep\n```',
      '1. one\n2. two',
      '$$\nx^2\n$$',
      'the end',
    ].join('\n\n'),
  ],
  ['footnotes and references', 'text[^1] and [site][s]\n\n[^1]: the note\n\n[s]: https://example.com\n\nthe end'],
  ['CRLF line ends', '# a\r\n\r\n- b\r\n\r\n- c\r\n\r\nd \\(x\\)\r\n\r\nthe end\r\n'],
  // The same paragraph, formula and code block again and again, each rendered where it stands.
  [
    'repeated blocks',
    [...Array.from({ length: 3 }, () => ['重复 \\(x^2\\) 段落', '\\[\n\\frac{1}{2}\n\\]', '```python\nprint(1)\n```']).flat(), 'the end'].join('\n\n'),
  ],
  // Over the length the preview renders in one pass (12,000 characters), so a
  // screenful comes first, its end among the sections, and the rest later.
  // An HTML comment makes up the length: it costs the parser little.
  [
    'a long answer shown in passes',
    [
      ...Array.from({ length: 28 }, (_, i) => section(i)),
      `<!--\n${'a long answer goes on here, with nothing in it to parse\n'.repeat(100)}-->`,
      ...Array.from({ length: 4 }, (_, i) => section(i + 28)),
      'the end',
    ].join('\n\n'),
  ],
  // Lists over the length shown in parts; the item lines differ, so no part's tree is reused.
  ['a long list shown in parts', `${longList((i) => `- 第 ${i} 项 **重点** \`c${i}\``)}\n\nthe end`],
  ['a long ordered list from 7', `# 步骤\n\n${longList((i) => `${i + 7}. step ${i} [link](https://example.com/${i})`)}\n\nthe end`],
  ['a long list with CRLF line ends', `${longList((i) => `- item ${i}\r`)}\n\r\nthe end`],
  // Lists that a cut into parts would change: each stays one block.
  ['a long list that a line of text goes on', `${longList((i) => `- item ${i}`)}\nand goes on\n\nthe end`],
  ['a long list with a task box', `${longList((i) => (i === 500 ? '- [x] done' : `- item ${i}`))}\n\nthe end`],
  ['a long list whose bullet changes', `${longList((i) => `${i < 400 ? '-' : '*'} item ${i}`)}\n\nthe end`],
  ['a long list with a rule among its items', `${longList((i) => (i === 300 ? '- - -' : `- item ${i}`))}\n\nthe end`],
  ['a long list with a reference in an item', `${longList((i) => (i === 600 ? '- [s]: https://example.com' : `- see [s] ${i}`))}\n\nthe end`],
];

async function shown(text: string, view = render(<MarkdownPreview content={text} />)) {
  await act(async () => {});
  const preview = view.container.querySelector('.md-preview') as HTMLElement;
  // Later passes come after a frame each; every answer here ends with the same words.
  await waitFor(() => expect(preview.textContent).toContain('the end'), { timeout: 20000 });
  return view;
}

describe('the preview against the renderer on the whole text', () => {
  it.each(answers)('renders %s the same', { timeout: 30000 }, async (_, text) => {
    const view = await shown(text);
    expect(view.container.innerHTML).toBe(previewReference(text));
  });

  it('renders the same after blocks change, go and come in the middle and at both ends', { timeout: 30000 }, async () => {
    const before = [...Array.from({ length: 12 }, (_, i) => section(i)), 'the end'].join('\n\n');
    const after = ['# 新的开头', ...Array.from({ length: 12 }, (_, i) => (i % 4 === 1 ? section(i + 100) : i === 6 ? '' : section(i))), 'so, the end']
      .filter(Boolean)
      .join('\n\n');
    const view = await shown(before);
    view.rerender(<MarkdownPreview content={after} />);
    await shown(after, view);
    expect(view.container.innerHTML).toBe(previewReference(after));
  });
});
