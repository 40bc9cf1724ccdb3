import { LIST_PART_CHARS } from './passSizes';
import type { Block } from './splitBlocks';

// A flush-left item on one line: a bullet, or a number and its delimiter.
const ITEM = /^(?:([-*+])|\d{1,9}([.)]))[ ]+\S/;
// Any of these would end the list or change every item's markup, in the whole text
// and in a part alone differently: a rule, a task box, a definition.
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*\r?$/;
const TASK = /^(?:[-*+]|\d{1,9}[.)])[ ]+\[[ xX]\](?:\s|$)/;

const blank = (line: string) => /^[ \t]*\r?$/.test(line);

/**
 * The parts of a long tight list whose items are each one line: each item
 * renders the same alone as in the list, so runs of them can be parsed apart
 * and shown in one list element. Null for any other block.
 */
export function listParts(source: string): string[] | null {
  if (source.length <= 2 * LIST_PART_CHARS || source.includes(']:')) return null;
  const lines = source.split('\n');
  let end = lines.length;
  while (end > 0 && blank(lines[end - 1])) end--;
  let marker: string | null = null;
  for (let i = 0; i < end; i++) {
    const item = ITEM.exec(lines[i]);
    if (!item || THEMATIC_BREAK.test(lines[i]) || TASK.test(lines[i])) return null;
    const mark = item[1] ?? item[2];
    if (marker !== null && mark !== marker) return null;
    marker = mark;
  }
  const parts: string[] = [];
  let from = 0;
  let chars = 0;
  for (let i = 0; i < end; i++) {
    chars += lines[i].length + 1;
    if (chars >= LIST_PART_CHARS && i + 1 < end) {
      parts.push(lines.slice(from, i + 1).join('\n'));
      from = i + 1;
      chars = 0;
    }
  }
  // The blank lines after the list stay with its last part, so the parts join back into the block.
  parts.push(lines.slice(from).join('\n'));
  return parts;
}

/** A part of a long list: rendered inside the list element of `list`. */
export interface ListPart extends Block {
  list: string;
}

export type PreviewBlock = Block | ListPart;

export const isListPart = (block: PreviewBlock): block is ListPart => 'list' in block;

/** The blocks, each long one-line-item list among them in its parts. */
export function withListParts(blocks: readonly Block[]): PreviewBlock[] {
  return blocks.flatMap((block) => {
    const parts = listParts(block.source);
    if (!parts) return [block];
    // Keyed by their own text, not the list's: a key is hashed and compared on
    // every render, and a list's key holds all of it.
    return parts.map((source, i) => ({ key: `${block.key.length}.${i}:${source}`, source, list: block.key }));
  });
}
