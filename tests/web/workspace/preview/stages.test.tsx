import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MarkdownPreview } from '../../../../web/src/workspace/preview';
import { normalizeMath } from '../../../../web/src/workspace/preview/normalizeMath';
import { parseWhole } from '../../../../web/src/workspace/preview/parseBlocks';
import { listRunAt, stageAt, stretchAt, type Cursor, type Stage, type Unit } from '../../../../web/src/workspace/preview/stages';
import { withMarkupLibraries } from '../../markupLibraries';
import { previewReference } from '../../previewReference';

withMarkupLibraries();

// Answers whose blocks could come apart wrongly if cut at the wrong line.
const answers: [string, string][] = [
  ['a loose list', '- one\n\n- two\n\n  more of two\n\n- three\n\nafter'],
  ['an ordered loose list', '1. a\n\n2. b\n\n10. c\n\ntext'],
  ['a list begun by an indented item', 'a\n\n  - b\n\n- c\n\nd'],
  ['a fence with blank lines', '```js\nlet a;\n\n\nlet b;\n```\n\nnext'],
  ['a fence in a list item', '- a\n\n  ```\nb\n```\n\nc\n\nd'],
  ['display math with blank lines', '$$\na\n\n\\\\\nb\n$$\n\nnext'],
  ['an indented code block', 'para\n\n    code\n\n    more code\n\nend'],
  ['a numbered line after indented code', '    x\n\n2. a\n\nb'],
  ['a quote over blank lines', '> a\n>\n> b\n\n> c'],
  ['a table after a heading', '# T\n| a | b |\n|---|---|\n| 1 | 2 |\n\nx'],
  ['an HTML comment over blank lines', '<!-- a\n\nb -->\n\nafter'],
  ['CRLF line ends', 'a\r\n\r\n- b\r\n\r\n- c\r\n\r\n-\r\n  d\r\n\r\ne\r\n'],
  ['LaTeX delimiters', 'x \\(a\\)\n\n\\[\nb\n\\]\n\n- \\(c\\)'],
];

/** The units the stages give, from the start of `text` to its end, each about `size` characters. */
function staged(text: string, size: number): Unit[] {
  const units: Unit[] = [];
  for (let cursor: Cursor | null = { at: 0 }; cursor; ) {
    const stage: Stage = stageAt(text, cursor, size)!;
    units.push(...stage.units);
    cursor = stage.cursor;
  }
  return units;
}

describe('an answer parsed in stages', () => {
  it.each(answers)('gives the whole text’s blocks for %s, whatever the stages’ size', (_, answer) => {
    const text = normalizeMath(answer);
    const whole = parseWhole(text).map((block) => ({ kind: 'block', ...block }));
    for (const size of [1, 3, 8, 20, 1000]) expect(staged(text, size)).toEqual(whole);
  });

  it.each(answers)('renders %s as the whole text would', async (_, answer) => {
    const view = render(<MarkdownPreview content={answer} />);
    await act(async () => {});
    expect(view.container.innerHTML).toBe(previewReference(answer));
  });

  it('cuts between top-level blocks, repeated ones apart, where each one’s first line starts', () => {
    const text = '# A\n\npara\n\npara\n\n  - x\n- y';
    expect(staged(text, 1).map(({ start, source }) => [start, source])).toEqual([
      [0, '# A'],
      [5, 'para'],
      [11, 'para'],
      [17, '  - x\n- y'],
    ]);
  });

  it('starts no stage right after indented code, where a list could not start', () => {
    const text = '    x\n\n2. a\n\nb\n\nc';
    const starts = Array.from({ length: text.length }, (_, size) => stretchAt(text, 0, size)!.next);
    expect(starts).toContain(text.indexOf('b'));
    expect(starts).not.toContain(text.indexOf('2.'));
  });

  it.each<[string, string, number]>([
    ['no bracket', '# a\n\nb\n\nc [d] e\n\nf\n\n[d]: /u', 2],
    ['a reference to a definition in the stretch', '# a\n\n[d]\n\n[d]: /u\n\nf\n\ng [h]: i', 1],
    ['a bracket first', '[d]\n\ne\n\n[d]: /u', 0],
  ])('shows, of a text that may hold definitions, the blocks before %s', (_, text, blocks) => {
    const stretch = stretchAt(text, 0, text.indexOf('f'), { definitions: true })!;
    expect(stretch.blocks).toHaveLength(blocks);
    expect(stretch.next).toBe(blocks ? parseWhole(text)[blocks].start : 0);
  });
});

describe('a long list of one-line items', () => {
  const items = (n: number, item = (i: number) => `- item ${i}`) => Array.from({ length: n }, (_, i) => item(i)).join('\n');
  const long = items(1000);

  it.each<[string, string, boolean]>([
    ['alone', long, true],
    ['before a paragraph', `${long}\n\nafter`, true],
    ['before another kind of list', `${long}\n\n* other`, true],
    ['going on after a blank line', `${long}\n\n- more`, false],
    ['with an indented line after a blank line', `${long}\n\n  more of the last`, false],
    ['with a line of text that goes on its last item', `${long}\nmore`, false],
    ['with a task box', items(1000, (i) => (i === 500 ? '- [x] done' : `- item ${i}`)), false],
    ['whose bullet changes', items(1000, (i) => `${i < 400 ? '-' : '*'} item ${i}`), false],
    ['with a rule among its items', items(1000, (i) => (i === 300 ? '- - -' : `- item ${i}`)), false],
    ['too short to be shown in parts', items(20), false],
  ])('is shown in parts %s', (_, text, parts) => {
    expect(listRunAt(text, 0) !== null).toBe(parts);
  });

  it('is shown in parts whose items are the whole list’s, in the list’s element', () => {
    const text = `${items(1000, (i) => `${i + 7}. **step** ${i}`)}\n\nafter`;
    const units = staged(text, 5000);
    const [list, after] = parseWhole(text);
    const parts = units.filter((unit) => unit.kind === 'part');
    expect(parts.length).toBeGreaterThan(3);
    const element = list.nodes[0] as { children: unknown[] };
    expect({ ...parts[0].wrapper.element, children: element.children }).toEqual(element);
    expect([...parts.flatMap((part) => part.nodes), { type: 'text', value: '\n' }]).toEqual(element.children);
    expect(units.at(-1)).toEqual({ kind: 'block', ...after });
  });
});
