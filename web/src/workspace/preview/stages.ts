import type { Element, RootContent } from 'hast';
import type { RootContent as MdastNode } from 'mdast';
import { visit } from 'unist-util-visit';
import { blocksOf, syntaxTree, type ParsedBlock } from './parseBlocks';
import { LIST_PART_CHARS } from './passSizes';

// A long answer is parsed in stages, each a stretch of the text from the
// start of one of the renderer's top-level blocks, so that its beginning is
// shown before the whole is parsed. A stage shows only what the renderer
// gives for the whole text:
//
// - A stretch parsed alone gives the whole text's blocks, all but its last:
//   the renderer reads a text line by line, and whether a line goes on the
//   block before is decided by the lines up to the next one that is not blank;
//   what lies past the stretch can only change its last block.
// - The block after the last one taken starts the next stage, which reads it
//   as the whole text does: before it every block is closed, and the renderer
//   reads nothing of them again; except after indented code, whose end it
//   still weighs when the next line comes (a list then starts only at 1, and
//   never with an empty item), so a stage never starts right after one.
// - Link and footnote definitions reach across the whole text, in both ways:
//   a text that may hold one (it has a "]:") is parsed whole; only its
//   beginning is shown before, up to the first block with a bracket that a
//   definition could make a reference of, or a reference.

/** A part of a long list: some of its items, shown inside the list's element. */
export interface ListPart {
  /** Where the list starts: the parts of one list share it. */
  list: number;
  index: number;
  /** Where its first line starts. */
  start: number;
  source: string;
  /** The items, each after a line feed (the one that closes the list left out). */
  nodes: RootContent[];
  /** The list's element without its items, and whether a line feed closes them (the first part's holds for the list). */
  wrapper: { element: Element; closed: boolean };
}

/** What the preview shows, in order: blocks, and long lists in parts. */
export type Unit = ({ kind: 'block' } & ParsedBlock) | ({ kind: 'part' } & ListPart);

/** Where parsing goes on: the start of a block, or of the next part of a long list. */
export interface Cursor {
  at: number;
  list?: ListRun & { index: number; part: number };
}

/** What a text may hold that reaches across it. */
export const mayHaveDefinitions = (text: string) => text.includes(']:');

const lineEnd = (text: string, offset: number) => {
  if (offset >= text.length) return text.length;
  const end = text.indexOf('\n', offset);
  return end < 0 ? text.length : end + 1;
};

// Indented code starts with four columns of white space; a fence with at most three.
const isIndentedCode = (text: string, node: MdastNode) =>
  node.type === 'code' && !/^ {0,3}[`~]/.test(text.slice(node.position!.start.offset, node.position!.start.offset! + 4));

// A bracket a later definition could make a reference of, or a reference to a definition.
const REFERENCES = new Set(['linkReference', 'imageReference', 'footnoteReference']);
const hasBracket = (node: MdastNode) => {
  let found = false;
  visit(node, (inner) => {
    if (REFERENCES.has(inner.type) || (inner.type === 'text' && inner.value.includes('['))) found = true;
  });
  return found;
};

/** Stage results kept by the text they were made from (the page keeps them; the worker does not). */
export interface Memo {
  get(key: string): unknown;
  set(key: string, value: unknown, chars: number): void;
}

export interface Stretch {
  blocks: ParsedBlock[];
  /** The start of the next stage, or null: the stretch ran to the end of the text. */
  next: number | null;
  /** Where the stretch parsed ended. */
  end: number;
}

const moved = ({ blocks, next, end }: Stretch, by: number): Stretch => ({
  blocks: blocks.map((block) => ({ ...block, start: block.start + by })),
  next: next === null ? null : next + by,
  end: end + by,
});

// A stretch's result depends on its text alone, and on whether the text ends with it.
const stretchKey = (text: string, at: number, end: number, definitions: boolean) =>
  `${definitions ? 'd' : 's'}${end === text.length ? '$' : ':'}${text.slice(at, end)}`;

/** Keeps a stretch parsed elsewhere (in the worker), from `at` to `end` of `text`. */
export function rememberStretch(memo: Memo, text: string, at: number, stretch: Stretch, definitions = false): void {
  memo.set(stretchKey(text, at, stretch.end, definitions), moved(stretch, -at), stretch.end - at);
}

const nextEnd = (text: string, at: number, end: number) => lineEnd(text, at + 2 * (end - at));

export interface StageOptions {
  /** Where stage results are kept and looked up. */
  memo?: Memo;
  /** Null unless `memo` holds the answer: nothing is parsed. */
  rememberedOnly?: boolean;
  /** Null rather than parse a stretch longer than this, when shorter ones settle nothing. */
  longest?: number;
}

/**
 * The blocks of the text from `at` (a block's start) that a stretch of some
 * `size` characters settles, and where the next stage starts. A stretch that
 * settles nothing is made longer. With `definitions`, the blocks up to the
 * first that holds a bracket, and none when that is the first.
 */
export function stretchAt(
  text: string,
  at: number,
  size: number,
  { definitions = false, memo, rememberedOnly = false, longest = Infinity }: StageOptions & { definitions?: boolean } = {},
): Stretch | null {
  for (let end = lineEnd(text, at + size); ; end = nextEnd(text, at, end)) {
    if (end - at > longest && end > lineEnd(text, at + size)) return null;
    const key = memo && stretchKey(text, at, end, definitions);
    const known = key && (memo.get(key) as Stretch | undefined);
    if (known) return moved(known, at);
    if (rememberedOnly) {
      if (end === text.length || definitions) return null;
      continue;
    }
    const stretch = parseStretch(text, at, end, definitions);
    if (stretch) {
      if (key) memo.set(key, moved(stretch, -at), end - at);
      return stretch;
    }
  }
}

function parseStretch(text: string, at: number, end: number, definitions: boolean): Stretch | null {
  const stretch = text.slice(at, end);
  const nodes = syntaxTree(stretch).children;
  if (end === text.length && !definitions) return { blocks: blocksOf(stretch, nodes, at), next: null, end };
  let taken = end === text.length ? nodes.length : Math.max(0, nodes.length - 1);
  const startOf = (node: MdastNode) => stretch.lastIndexOf('\n', node.position!.start.offset! - 1) + 1;
  while (
    taken > 0 &&
    (isIndentedCode(stretch, nodes[taken - 1]) || (taken < nodes.length && startOf(nodes[taken]) < nodes[taken - 1].position!.end.offset!))
  ) {
    taken--;
  }
  if (definitions) {
    const bracket = nodes.slice(0, taken).findIndex(hasBracket);
    if (bracket >= 0) taken = bracket;
  } else if (taken === 0) {
    return null;
  }
  const next = taken < nodes.length ? at + startOf(nodes[taken]) : end === text.length ? null : end;
  const blocks = blocksOf(stretch, nodes.slice(0, taken), at);
  // The footnotes of a part of the text are not the whole text's.
  if (next !== null && blocks.at(-1)?.source === '') blocks.pop();
  return { blocks, next, end };
}

// A long list whose items each take one line, all flush left with one kind
// of marker, and nothing that joins it or changes every item's markup (a task
// box, a line that is a rule): each item renders the same in a part of the
// list alone, so it can be parsed and shown in parts.
const ITEM = /^(?:([-*+])|\d{1,9}([.)]))[ ]+\S/;
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*\r?$/;
const TASK = /^(?:[-*+]|\d{1,9}[.)])[ ]+\[[ xX]\](?:\s|$)/;
const blank = (line: string) => /^[ \t]*\r?$/.test(line);
// A line's text, without its line feed.
const lineOf = (text: string, start: number, end: number) => text.slice(start, text[end - 1] === '\n' ? end - 1 : end);

export interface ListRun {
  /** The end of its last item's line, line feed included. */
  end: number;
  /** The start of the block after it, or the end of the text. */
  after: number;
}

/** The long list of one-line items that starts at `at`, if one does. */
export function listRunAt(text: string, at: number): ListRun | null {
  let line = at;
  let marker: string | null = null;
  while (line < text.length) {
    const end = lineEnd(text, line);
    const content = lineOf(text, line, end);
    const item = ITEM.exec(content);
    if (!item || THEMATIC_BREAK.test(content) || TASK.test(content)) break;
    const mark = item[1] ?? item[2];
    if (marker !== null && mark !== marker) return null;
    marker = mark;
    line = end;
  }
  if (marker === null || line - at <= 2 * LIST_PART_CHARS) return null;
  const end = line;
  // Blank lines end it, and then a line that neither goes on its last item nor adds one.
  while (line < text.length) {
    const next = lineEnd(text, line);
    const content = lineOf(text, line, next);
    if (!blank(content)) {
      if (line === end || /^[ \t]/.test(content) || content.startsWith(marker) || /^\d{1,9}[.)]/.test(content)) return null;
      break;
    }
    line = next;
  }
  // The line feed of the last item's line is what ends the list at the end of the text, too.
  return { end, after: line };
}

const partKey = (source: string) => `p${source}`;

/** Keeps a list's part parsed elsewhere (in the worker). */
export function rememberPart(memo: Memo, part: ListPart): void {
  memo.set(partKey(part.source), { nodes: part.nodes, wrapper: part.wrapper }, part.source.length);
}

/** The part of the list from `from`: its lines up to some LIST_PART_CHARS characters. */
function listPartAt(text: string, run: ListRun, from: number, { memo, rememberedOnly }: StageOptions) {
  let end = from;
  while (end < run.end && end - from < LIST_PART_CHARS) end = lineEnd(text, end);
  // The last part takes the rest rather than leave a short one.
  if (run.end - end < LIST_PART_CHARS / 4) end = run.end;
  const source = text.slice(from, end);
  let part = memo?.get(partKey(source)) as Pick<ListPart, 'nodes' | 'wrapper'> | undefined;
  if (!part && !rememberedOnly) {
    const [element] = blocksOf(source, syntaxTree(source).children)[0].nodes as Element[];
    const items = element.children;
    const closed = items.at(-1)?.type === 'text';
    part = { nodes: closed ? items.slice(0, -1) : items, wrapper: { element: { ...element, children: [] }, closed } };
    memo?.set(partKey(source), part, source.length);
  }
  return part ? { source, ...part, next: end } : null;
}

/** A stage: what it shows, where the next one starts (null: at the end of the text), and where its stretch ended. */
export interface Stage {
  units: Unit[];
  cursor: Cursor | null;
  end?: number;
}

/**
 * What the next stage from `cursor` shows, about `size` characters of the
 * text (a long list in parts of its own). The text holds no definition.
 */
export function stageAt(text: string, cursor: Cursor, size: number, options: StageOptions = {}): Stage | null {
  let list = cursor.list;
  if (!list) {
    const run = listRunAt(text, cursor.at);
    if (!run) {
      const stretch = stretchAt(text, cursor.at, size, options);
      if (!stretch) return null;
      const units = stretch.blocks.map((block): Unit => ({ kind: 'block', ...block }));
      return { units, cursor: stretch.next === null ? null : { at: stretch.next }, end: stretch.end };
    }
    list = { ...run, index: 0, part: cursor.at };
  }
  const units: Unit[] = [];
  let { index, part: from } = list;
  // Whole parts, as many as fit in the size (at least one).
  while (from < list.end && (!units.length || from - list.part + LIST_PART_CHARS <= size)) {
    const part = listPartAt(text, list, from, options);
    if (!part) return null;
    units.push({ kind: 'part', list: cursor.at, index: index++, start: from, source: part.source, nodes: part.nodes, wrapper: part.wrapper });
    from = part.next;
  }
  if (from < list.end) return { units, cursor: { at: cursor.at, list: { ...list, index, part: from } } };
  return { units, cursor: list.after < text.length ? { at: list.after } : null };
}
