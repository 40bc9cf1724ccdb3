import { findPlatformByHost } from './sharePlatforms';

/** The cells of one table line, or null when it is no table line (under two cells). */
export function tableCells(line: string): string[] | null {
  const trimmed = line.trim();
  if (!trimmed.includes('|')) return null;
  const cells: string[] = [];
  let cell = '';
  for (let i = 0; i < trimmed.length; i++) {
    const c = trimmed[i];
    if (c === '\\' && trimmed[i + 1] === '|') {
      cell += '|';
      i++;
    } else if (c === '|') {
      cells.push(cell.trim());
      cell = '';
    } else {
      cell += c;
    }
  }
  cells.push(cell.trim());
  if (trimmed.startsWith('|')) cells.shift();
  if (trimmed.endsWith('|') && cells.length > 0 && cells[cells.length - 1] === '') cells.pop();
  return cells.length < 2 ? null : cells;
}

const DELIMITER_CELL = /^:?-{3,}:?$/;

// The line of `text` that holds the index `at`, as text.split(/\r?\n/) would
// give it: from after the last line feed before it to the next line feed,
// without a carriage return just before that one. `next` is where the
// following line starts (-1: none follows).
function lineAt(text: string, at: number): { line: string; start: number; next: number } {
  const start = at > 0 ? text.lastIndexOf('\n', at - 1) + 1 : 0;
  const feed = text.indexOf('\n', at);
  let end = feed === -1 ? text.length : feed;
  if (feed !== -1 && end > start && text[end - 1] === '\r') end--;
  return { line: text.slice(start, end), start, next: feed === -1 ? -1 : feed + 1 };
}

function hasTable(text: string): boolean {
  // A table is a row of cells with its delimiter row right under it. Every
  // delimiter cell holds three hyphens and every table line a bar, so only
  // the lines with both are read, with the line before each; a long text is
  // never cut into lines.
  if (!text.includes('|')) return false;
  for (let at = text.indexOf('---'); at !== -1; ) {
    const { line, start, next } = lineAt(text, at);
    const cells = tableCells(line);
    if (start > 0 && cells && cells.every((c) => DELIMITER_CELL.test(c))) {
      const previous = tableCells(lineAt(text, start - 1).line);
      if (previous && previous.length === cells.length && previous.some((c) => c !== '')) return true;
    }
    if (next === -1) break;
    at = text.indexOf('---', next);
  }
  return false;
}

const MARKDOWN_PATTERNS: readonly RegExp[] = [
  /^#{1,6}\s/m, // heading
  /\*\*[^\n*]+\*\*/, // bold
  /^[-*+]\s/m, // bullet
  /^```/m, // fence
  /^\|.+\|/m, // table row
  /^\d+\.\s/m, // ordered item
];

/** Whether a text reads as Markdown: a table, or at least two kinds of Markdown marks. */
export function looksLikeMarkdown(text: string): boolean {
  // Any character that trim() would keep; the text is not trimmed whole.
  if (!/\S/.test(text)) return false;
  if (hasTable(text)) return true;
  let found = 0;
  for (const pattern of MARKDOWN_PATTERNS) {
    if (pattern.test(text) && ++found >= 2) return true;
  }
  return false;
}

const SCHEME = 'https://';
const TRAILING = new Set([')', ',', '，', '。', '；', ';', '！', '!', '？', '?', ']', '}']);
const AUTHORITY_END = /[/\\?#]/g;
const WHITE_SPACE = /\s/g;

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/**
 * The first https link in `text` whose host is in the share-platform table,
 * exactly as written (closing punctuation stripped), or null. Every
 * occurrence of "https://" is tried, also one inside an earlier run.
 */
export function extractShareLink(input: string): string | null {
  const text = input.trim();
  if (!text) return null;
  // Runs and authorities are found with forward-only scans, so a long text
  // with many glued occurrences stays linear.
  let runEnd = -1;
  let strippedEnd = -1;
  let authorityEnd = -1;
  for (let at = text.indexOf(SCHEME); at !== -1; at = text.indexOf(SCHEME, at + 1)) {
    const start = at + SCHEME.length;
    if (start >= runEnd) {
      WHITE_SPACE.lastIndex = start;
      const space = WHITE_SPACE.exec(text);
      runEnd = space ? space.index : text.length;
      strippedEnd = runEnd;
      while (strippedEnd > at && TRAILING.has(text[strippedEnd - 1])) strippedEnd--;
    }
    if (strippedEnd <= start) continue;
    if (authorityEnd < start) {
      AUTHORITY_END.lastIndex = start;
      const found = AUTHORITY_END.exec(text);
      authorityEnd = found ? found.index : text.length;
    }
    const authority = text.slice(start, Math.min(authorityEnd, strippedEnd));
    // Only the authority decides the host; parse it alone (cheap) before the whole run.
    const hostPart = authority.slice(authority.lastIndexOf('@') + 1);
    const host = parseUrl(SCHEME + hostPart + '/');
    if (!host || !findPlatformByHost(host.hostname)) continue;
    const candidate = text.slice(at, strippedEnd);
    const url = parseUrl(candidate);
    if (url && url.protocol === 'https:' && findPlatformByHost(url.hostname)) return candidate;
  }
  return null;
}

/** The platform name for the share link in `text`, "AI" when there is none. */
export function linkPlatformName(text: string): string {
  const link = extractShareLink(text);
  const url = link ? parseUrl(link) : null;
  return (url && findPlatformByHost(url.hostname)?.name) || 'AI';
}
