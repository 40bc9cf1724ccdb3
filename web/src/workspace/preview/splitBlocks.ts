// Cuts a Markdown text into top-level blocks that render the same on their
// own as inside the whole text, so each can be rendered (and kept) apart.
// A cut is made only at a blank line outside fences, display math and raw
// HTML blocks, before a line that starts flush left, and never inside a list.

export interface Block {
  /** Stable across edits elsewhere: the source and its occurrence number. */
  key: string;
  source: string;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})([^`]*)$/;
const MATH_FENCE = /^ {0,3}(\${2,})[^$]*$/;
const LIST_ITEM = /^ {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
// Raw HTML blocks that run on across blank lines until their end marker.
const HTML_OPENERS: [RegExp, RegExp][] = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:\s|>|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];
// Link reference and footnote definitions reach across the whole text.
const DEFINITION = /^ {0,3}\[[^\]\n]+\]:/m;

const blank = (line: string) => /^[ \t]*\r?$/.test(line);

export function splitBlocks(text: string): Block[] {
  const sources = DEFINITION.test(text) ? [text] : cut(text);
  const seen = new Map<string, number>();
  return sources.map((source) => {
    const n = seen.get(source) ?? 0;
    seen.set(source, n + 1);
    return { key: `${n}:${source}`, source };
  });
}

function cut(text: string): string[] {
  const lines = text.split('\n');
  const blocks: string[] = [];
  let current: string[] = [];
  let fence: RegExp | null = null; // the closer of the open fence, math or HTML block
  let inList = false;
  let afterBlank = false;

  const flush = () => {
    if (current.length) blocks.push(current.join('\n'));
    current = [];
  };

  for (const line of lines) {
    if (fence) {
      current.push(line);
      if (fence.test(line)) fence = null;
      continue;
    }
    if (blank(line)) {
      current.push(line);
      afterBlank = current.some((l) => !blank(l));
      continue;
    }
    const flushLeft = !/^[ \t]/.test(line);
    const listItem = LIST_ITEM.test(line);
    if (afterBlank && flushLeft && !(inList && listItem)) {
      // The blank lines stay with the block before, so the blocks join back into the text.
      flush();
      inList = false;
    }
    afterBlank = false;
    if (current.every(blank)) inList = listItem;
    current.push(line);

    const code = FENCE.exec(line);
    if (code) {
      const [, marks] = code;
      fence = new RegExp(`^ {0,3}${marks[0] === '`' ? '`' : '~'}{${marks.length},}[ \\t]*\\r?$`);
      continue;
    }
    const math = MATH_FENCE.exec(line);
    if (math) {
      fence = new RegExp(`^ {0,3}\\\${${math[1].length},}[ \\t]*\\r?$`);
      continue;
    }
    for (const [open, close] of HTML_OPENERS) {
      if (open.test(line)) {
        if (!close.test(line)) fence = close;
        break;
      }
    }
  }
  flush();
  return blocks;
}
