import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { MarkdownBlock } from '../../../../web/src/workspace/preview/MarkdownBlock';
import { normalizeMath } from '../../../../web/src/workspace/preview/normalizeMath';
import { splitBlocks } from '../../../../web/src/workspace/preview/splitBlocks';
import { withMarkupLibraries } from '../../markupLibraries';

withMarkupLibraries();

// Answers whose blocks could come apart wrongly if cut at the wrong blank line.
const answers: [string, string][] = [
  ['a loose list', '- one\n\n- two\n\n  more of two\n\n- three\n\nafter'],
  ['an ordered loose list', '1. a\n\n2. b\n\n10. c\n\ntext'],
  ['a fence with blank lines', '```js\nlet a;\n\n\nlet b;\n```\n\nnext'],
  ['display math with blank lines', '$$\na\n\n\\\\\nb\n$$\n\nnext'],
  ['an indented code block', 'para\n\n    code\n\n    more code\n\nend'],
  ['a quote over blank lines', '> a\n>\n> b\n\n> c'],
  ['a table after a heading', '# T\n| a | b |\n|---|---|\n| 1 | 2 |\n\nx'],
  ['an HTML comment over blank lines', '<!-- a\n\nb -->\n\nafter'],
  ['a footnote', 'text[^1]\n\n[^1]: the note\n\nmore'],
  ['a reference link', '[site][s]\n\n[s]: https://example.com\n'],
  ['CRLF line ends', 'a\r\n\r\n- b\r\n\r\n- c\r\n\r\nd\r\n'],
  ['LaTeX delimiters', 'x \\(a\\)\n\n\\[\nb\n\\]\n\n- \\(c\\)'],
];

describe('the answer cut into blocks', () => {
  it.each(answers)('renders %s as the whole text would', async (_, answer) => {
    const whole = render(
      <div className="md-preview">
        <MarkdownBlock source={normalizeMath(answer)} />
      </div>,
    );
    const blocks = render(<MarkdownPreview content={answer} />);
    await act(async () => {});
    expect(blocks.container.innerHTML).toBe(whole.container.innerHTML);
  });

  it.each(answers)('joins %s back into the text', (_, answer) => {
    expect(splitBlocks(answer).map((block) => block.source).join('\n')).toBe(answer);
  });

  it('cuts between top-level blocks and keys repeated blocks apart', () => {
    const blocks = splitBlocks('# A\n\npara\n\npara\n\n- x\n- y');
    expect(blocks.map((block) => block.source)).toEqual(['# A\n', 'para\n', 'para\n', '- x\n- y']);
    expect(new Set(blocks.map((block) => block.key)).size).toBe(4);
  });
});
