import type { ElementContent } from 'hast';
import { visit } from 'unist-util-visit';
import { parseWhole, textOf } from './parseBlocks';
import { LATER_CHARS } from './passSizes';
import { mathDisplayMode, mathKey, typesetMath, type Katex, type TypesetMath } from './renderMath';
import { stageAt, type Cursor, type Unit } from './stages';

// What the page asks the parser worker, and what it answers. The worker is
// handed a long answer's text and where the page's own parse ended; it answers
// stage by stage, so the page can show each while the next is parsed.

/**
 * The text from `from` on: in stages, or, for a text that may hold
 * definitions (`whole`), from the whole text's parse. Or an end to the
 * request of that number.
 */
export type ParseRequest = { id: number; text: string; from: Cursor; whole: boolean } | { id: number; cancel: true };

/**
 * One stage of the answer: its blocks and their formulas typeset (by the keys
 * the page's formula cache uses), where it was parsed from, where its stretch
 * ended, and where the next one starts (null: the text is done). `units` is
 * null when the parse failed: the page then parses the rest itself.
 */
export interface ParseAnswer {
  id: number;
  from: Cursor;
  units: Unit[] | null;
  end?: number;
  next: Cursor | null;
  math: [key: string, math: TypesetMath][];
}

/** The formulas of the units, typeset: the `code` elements the preview shows as math, with their text. */
function typesetFormulas(katex: Katex, units: readonly Unit[]): [string, TypesetMath][] {
  const formulas = new Map<string, TypesetMath>();
  for (const { nodes } of units) {
    visit({ type: 'root', children: nodes }, 'element', (node) => {
      if (node.tagName !== 'code') return;
      const { className } = node.properties;
      const displayMode = mathDisplayMode(Array.isArray(className) ? className.join(' ') : String(className ?? ''));
      if (displayMode === null) return;
      const source = node.children.map((child: ElementContent) => textOf(child)).join('');
      const key = mathKey(source, displayMode);
      if (!formulas.has(key)) formulas.set(key, typesetMath(katex, source, displayMode));
    });
  }
  return [...formulas];
}

/**
 * The parser worker's work: requests in, answers out through `post`. One
 * stage per task, of the newest request still open, so a new answer on the
 * page is taken up before the next stage of an older one; a request ends
 * with its last stage, or when the page ends it.
 */
export function parseServer(katex: Katex, post: (answer: ParseAnswer) => void): (request: ParseRequest) => void {
  const jobs = new Map<number, () => boolean>();
  let timer: ReturnType<typeof setTimeout> | undefined;

  // A request's stages, one per call; false when it has no more.
  function job({ id, text, from, whole }: ParseRequest & { cancel?: undefined }): () => boolean {
    let cursor: Cursor | null = from;
    let wholeUnits: Unit[] | null = null;
    const answer = (at: Cursor, units: Unit[] | null, next: Cursor | null, end?: number) =>
      post({ id, from: at, units, end, next, math: units ? typesetFormulas(katex, units) : [] });
    return () => {
      const at = cursor!;
      try {
        if (whole) {
          wholeUnits ??= parseWhole(text)
            .filter((block) => block.start >= at.at)
            .map((block): Unit => ({ kind: 'block', ...block }));
          // In shares of a later pass, so the page takes in no more at a time.
          let chars = 0;
          let count = 0;
          while (count < wholeUnits.length && (count === 0 || chars + wholeUnits[count].source.length <= LATER_CHARS)) {
            chars += wholeUnits[count++].source.length;
          }
          const units = wholeUnits.splice(0, count);
          cursor = wholeUnits.length ? { at: wholeUnits[0].start } : null;
          answer(at, units, cursor);
        } else {
          const stage = stageAt(text, at, LATER_CHARS)!;
          cursor = stage.cursor;
          answer(at, stage.units, cursor, stage.end);
        }
      } catch {
        answer(at, null, null);
        return false;
      }
      return cursor !== null;
    };
  }

  function work() {
    timer = undefined;
    const newest = [...jobs.keys()].at(-1);
    if (newest === undefined) return;
    if (!jobs.get(newest)!()) jobs.delete(newest);
    if (jobs.size) timer = setTimeout(work, 0);
  }

  return (request) => {
    if ('cancel' in request) jobs.delete(request.id);
    else jobs.set(request.id, job(request));
    if (jobs.size && !timer) timer = setTimeout(work, 0);
  };
}
