// Chat answers write math with LaTeX delimiters (\( \) and \[ \]) that the
// Markdown math syntax does not know; this rewrites them into dollar
// delimiters, leaving code (fenced blocks and inline spans) untouched.

// White space allowed around a display block's delimiters: space, tab,
// zero-width space, byte-order mark, and a carriage return before a line
// feed (so text with CRLF line ends is read like text with LF).
const WS = '(?:[ \\t\\u200B\\uFEFF]|\\r(?=\\n|$))';

const DISPLAY_BLOCK = new RegExp(`(^|\\n)${WS}*\\\\\\[([\\s\\S]*?)\\\\\\]${WS}*(?=\\n|$)`, 'g');

// Longest bracket text that is read as plain text (citations such as [1]).
const PLAIN_BRACKET = /\\\[([^\]\n]{1,20})\\\]/g;
const MATH_MARKS = /\\[A-Za-z]|[_^{}]/;
// Half-open intervals written with escaped brackets: \[0, 1) and (0, 1\].
const INTERVAL_OPEN = /(?<!\\)\\\[([^\S\n]*[+-]?[A-Za-z0-9][A-Za-z0-9_.,+\-\s]*?)(\)|\]|\\\])/g;
const INTERVAL_CLOSE = /(\([^\S\n]*[+-]?[A-Za-z0-9][A-Za-z0-9_.,+\-\s]*?)\\\]/g;

const INLINE_PAREN = /(?<!\\)\\\(([^\n]+?)\\\)/g;
const INLINE_BRACKET = /(?<!\\)\\\[([^\n]+?)\\\]/g;

const FENCE_OPEN = /^([ \t]*)(```|~~~)/;

// Inline code spans: a run of backticks up to the next run of the same
// length, never across a blank line.
const CODE_SPAN = /(?<![`\\])(`+)(?!`)(?:[^\n]|\n(?![ \t]*(?:\r?\n|$)))*?(?<!`)\1(?!`)/g;

// Stand-ins for code spans while a stretch is rewritten: private-use
// characters that none of the rules above can take for a delimiter.
const HOLD_OPEN = '\uE000';
const HOLD_CLOSE = '\uE001';
const HELD = /\uE000(\d+)\uE001/g;

/** Cuts a text into code fences (kept as they are) and the stretches between them. */
function splitFences(text: string): { code: boolean; text: string }[] {
  const parts: { code: boolean; text: string }[] = [];
  const lines = text.split(/(?<=\n)/);
  let stretch = '';
  let i = 0;
  while (i < lines.length) {
    const open = FENCE_OPEN.exec(lines[i]);
    if (!open) {
      stretch += lines[i++];
      continue;
    }
    if (stretch) parts.push({ code: false, text: stretch });
    stretch = '';
    const [, indent, marks] = open;
    const closer = new RegExp(`^(?:${indent.replace(/\t/g, '\\t')})?${marks}[ \\t]*\\r?\\n?$`);
    let fence = lines[i++];
    while (i < lines.length) {
      const line = lines[i++];
      fence += line;
      if (closer.test(line)) break;
    }
    parts.push({ code: true, text: fence });
  }
  if (stretch) parts.push({ code: false, text: stretch });
  return parts;
}

function rewriteStretch(stretch: string): string {
  const held: string[] = [];
  let text = stretch.replace(CODE_SPAN, (span) => {
    held.push(span);
    return `${HOLD_OPEN}${held.length - 1}${HOLD_CLOSE}`;
  });

  text = text.replace(
    DISPLAY_BLOCK,
    (_, lineFeed: string, body: string) => `${lineFeed}\n$$\n${body.trim()}\n$$\n`,
  );

  if (text.includes('\\[') || text.includes('\\]')) {
    text = text.replace(PLAIN_BRACKET, (whole, inner: string) => (MATH_MARKS.test(inner) ? whole : `[${inner}]`));
    text = text.replace(INTERVAL_OPEN, (_, inner: string, close: string) => `[${inner}${close === '\\]' ? ']' : close}`);
    text = text.replace(INTERVAL_CLOSE, (_, head: string) => `${head}]`);
  }

  text = text.replace(INLINE_PAREN, (_, inner: string) => `$${inner.trim()}$`);
  text = text.replace(INLINE_BRACKET, (_, inner: string) => `$$${inner.trim()}$$`);

  return held.length ? text.replace(HELD, (whole, n: string) => held[Number(n)] ?? whole) : text;
}

/** The text with LaTeX math delimiters rewritten into dollar delimiters outside code. */
export function normalizeMath(text: string): string {
  if (!text || (!text.includes('\\[') && !text.includes('\\('))) return text;
  return splitFences(text)
    .map((part) => (part.code ? part.text : rewriteStretch(part.text)))
    .join('');
}
