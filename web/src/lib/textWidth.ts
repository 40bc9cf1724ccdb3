// Text widths in display units (CJK counts double), for labels that must fit
// a fixed space: saved file names and the save folder.

const WIDE: readonly [number, number][] = [
  [0x1100, 0x115f],
  [0x2e80, 0x303e],
  [0x3041, 0x33ff],
  [0x3400, 0x4dbf],
  [0x4e00, 0x9fff],
  [0xa000, 0xa4cf],
  [0xac00, 0xd7a3],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe4f],
  [0xff00, 0xff60],
  [0xffe0, 0xffe6],
];

function unitWidth(codePoint: number): number {
  return WIDE.some(([lo, hi]) => codePoint >= lo && codePoint <= hi) ? 2 : 1;
}

export function displayWidth(text: string): number {
  let width = 0;
  for (const ch of text) width += unitWidth(ch.codePointAt(0)!);
  return width;
}

function head(points: string[], width: number): string {
  let used = 0;
  let end = 0;
  while (end < points.length) {
    const w = unitWidth(points[end].codePointAt(0)!);
    if (used + w > width) break;
    used += w;
    end++;
  }
  return points.slice(0, end).join('');
}

function tail(points: string[], width: number): string {
  let used = 0;
  let start = points.length;
  while (start > 0) {
    const w = unitWidth(points[start - 1].codePointAt(0)!);
    if (used + w > width) break;
    used += w;
    start--;
  }
  return points.slice(start).join('');
}

function middleEllipsis(text: string, width: number): string {
  if (displayWidth(text) <= width) return text;
  const points = [...text];
  const budget = Math.max(width - 1, 2);
  const front = Math.ceil(budget / 2);
  return `${head(points, front)}…${tail(points, budget - front)}`;
}

/** A file name cut in the middle of its stem so that it fits `max` units; the extension stays. */
export function shortenFileName(name: string, max = 46): string {
  if (name === '' || displayWidth(name) <= max) return name;
  const points = [...name];
  const dot = name.lastIndexOf('.');
  const extLength = dot > 0 ? [...name.slice(dot + 1)].length : 0;
  const hasExt = dot > 0 && extLength >= 1 && extLength <= 10;
  const ext = hasExt ? name.slice(dot) : '';
  const stem = hasExt ? name.slice(0, dot) : name;
  const room = max - displayWidth(ext);
  if (room < 4) return `…${tail(points, max - 1)}`;
  return middleEllipsis(stem, room) + ext;
}

/** A folder path with the home folder as "~", cut to its last pieces so that it fits `max` units. */
export function shortenDirectory(path: string, home: string | null, max = 21): string {
  if (path === '') return path;
  const sep = path.includes('\\') ? '\\' : '/';
  let text = path;
  const base = (home ?? '').replace(/[/\\]+$/, '');
  if (base !== '' && (text === base || text.startsWith(base + sep))) text = '~' + text.slice(base.length);
  if (displayWidth(text) <= max) return text;
  const pieces = text.split(sep).filter((p) => p !== '');
  const last = pieces.length ? pieces[pieces.length - 1] : text;
  const prefix = `…${sep}`;
  if (displayWidth(last) + 2 > max) return prefix + middleEllipsis(last, max - 2);
  if (pieces.length >= 2) {
    const withParent = `${prefix}${pieces[pieces.length - 2]}${sep}${last}`;
    if (displayWidth(withParent) <= max) return withParent;
  }
  return prefix + last;
}
