import type { RootContent } from 'hast';
import { parseWhole } from './parseBlocks';
import { parseOffPage } from './parseOffPage';
import type { ParseAnswer } from './parseServer';
import { FIRST_SCREEN_BLOCKS, FIRST_SCREEN_CHARS, LATER_CHARS, SHORT_ANSWER_CHARS } from './passSizes';
import { rememberMath } from './renderMath';
import { mayHaveDefinitions, rememberPart, rememberStretch, stageAt, stretchAt, type Cursor, type Memo, type Unit } from './stages';

export { warmUpParser } from './parseBlocks';

// What was parsed, by the text it was made from: an answer shown again (or
// another answer mode that shares its beginning) is not parsed again.
// Bounded by the text it was made from: trees take some 30 bytes a
// character, so this is about three long answers in 15 MB.
const CACHE_CHARS = 500_000;

function boundedMap<V>() {
  const map = new Map<string, V>();
  let chars = 0;
  return {
    get: (key: string) => map.get(key),
    set(key: string, value: V, size: number) {
      if (chars + size > CACHE_CHARS) {
        map.clear();
        chars = 0;
      }
      map.set(key, value);
      chars += size;
    },
  };
}

const parsed: Memo = boundedMap<unknown>();

// The trees on screen by the source they came from. A block's new tree
// that is equal to the one kept (it renders the same where it now stands) is
// replaced by that one, so React sees the same tree and leaves the block be.
const shownTrees = boundedMap<RootContent[]>();

function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => same((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

function settled(unit: Unit): Unit {
  const kept = shownTrees.get(unit.source);
  if (kept && kept !== unit.nodes && same(kept, unit.nodes)) return { ...unit, nodes: kept };
  if (kept !== unit.nodes) shownTrees.set(unit.source, unit.nodes, unit.source.length);
  return unit;
}

function wholeText(text: string): Unit[] {
  const key = `w${text}`;
  let units = parsed.get(key) as Unit[] | undefined;
  if (!units) {
    units = parseWhole(text).map((block) => ({ kind: 'block', ...block }));
    parsed.set(key, units, text.length);
  }
  return units;
}

// A break between blocks: one blank line or more.
const BREAK = /\n(?:[ \t]*\r?\n)+/g;

/**
 * How far a stage from `at` of at most `size` characters goes so as to hold
 * about `blocks` blocks, as its blank lines tell: only a stretch of many
 * short blocks ends before `size`. Any stretch parses right; this one only
 * spares parsing more than a screenful.
 */
function sizeFor(text: string, at: number, size: number, blocks: number): number {
  const stretch = text.slice(at, at + size);
  BREAK.lastIndex = 0;
  for (let n = 0; n < blocks; n++) if (!BREAK.exec(stretch)) return size;
  return BREAK.lastIndex;
}

// The document made last and not yet shown. Its worker parse starts when it
// is made, before its first paint, and ends when another is made before it
// is shown (a render React did not keep); one shown later starts it again.
let unshown: PreviewDocument | null = null;

function madeUnshown(document: PreviewDocument): void {
  if (unshown && !unshown.isShown) unshown.close();
  unshown = document;
}

/**
 * An answer's text as the preview parses it: its units so far in order,
 * more as they are parsed. A short one is parsed whole at once; a long one's
 * beginning at once and the rest in stages, in the parser worker while the
 * document is new or shown (`open`) where one runs, and on the page, a stage
 * at a time when asked, where none does.
 */
export class PreviewDocument {
  readonly units: Unit[] = [];
  /** Where what is parsed ends: null when all of it is. */
  private cursor: Cursor | null = null;
  private readonly whole: boolean;
  private stopWorker: (() => void) | null = null;
  private shown = false;
  private readonly listeners = new Set<() => void>();

  constructor(readonly text: string) {
    this.whole = mayHaveDefinitions(text);
    if (text.length <= SHORT_ANSWER_CHARS) {
      this.add(wholeText(text));
      return;
    }
    if (this.whole) {
      // The worker's whole parse takes longest: it starts first.
      this.startEarly({ at: 0 });
      const first = stretchAt(text, 0, FIRST_SCREEN_CHARS, { definitions: true, memo: parsed })!;
      this.add(first.blocks.map((block) => ({ kind: 'block', ...block })));
      this.cursor = first.next === null ? null : { at: first.next };
      if (!this.cursor) this.close();
      return;
    }
    // About a screenful at once: a stage ends before its last block, and a
    // long list's parts are a stage of their own, so a short first stage (a
    // heading before a long list) is followed by another. A block too long to
    // parse at once is left to the worker.
    this.cursor = { at: 0 };
    for (let chars = 0; this.cursor && chars < FIRST_SCREEN_CHARS / 2 && this.units.length < FIRST_SCREEN_BLOCKS; ) {
      const size = sizeFor(text, this.cursor.at, FIRST_SCREEN_CHARS - chars, FIRST_SCREEN_BLOCKS - this.units.length);
      const stage = stageAt(text, this.cursor, size, { memo: parsed, longest: 4 * FIRST_SCREEN_CHARS });
      if (!stage) break;
      this.add(stage.units);
      chars += stage.units.reduce((sum, unit) => sum + unit.source.length, 0);
      this.cursor = stage.cursor;
    }
    // What was parsed before is taken at once; the worker parses from where that ends.
    while (this.cursor) {
      const stage = stageAt(text, this.cursor, LATER_CHARS, { memo: parsed, rememberedOnly: true });
      if (!stage) break;
      this.add(stage.units);
      this.cursor = stage.cursor;
    }
    if (this.cursor) this.startEarly(this.cursor);
  }

  get isShown(): boolean {
    return this.shown;
  }

  get complete(): boolean {
    return this.cursor === null;
  }

  /** Calls `listener` when more units are parsed; returns what stops that. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Parses the next stage on the page, unless the worker is on it (false) or all is parsed. */
  parseHere(): boolean {
    if (this.stopWorker || !this.cursor) return false;
    if (this.whole) {
      const at = this.cursor.at;
      this.add(wholeText(this.text).filter((unit) => unit.start >= at));
      this.cursor = null;
    } else {
      const stage = stageAt(this.text, this.cursor, LATER_CHARS, { memo: parsed })!;
      this.add(stage.units);
      this.cursor = stage.cursor;
    }
    return true;
  }

  /** The document is on screen: the worker parses the rest, from where the page is. */
  open(): void {
    if (this.shown) return;
    this.shown = true;
    if (unshown === this) unshown = null;
    if (this.cursor && !this.stopWorker) this.parseOffPage(this.cursor);
  }

  /** The document is no longer on screen: the worker's parse ends. */
  close(): void {
    this.shown = false;
    this.stopWorker?.();
    this.stopWorker = null;
  }

  private add(units: readonly Unit[]): void {
    for (const unit of units) this.units.push(settled(unit));
  }

  private startEarly(from: Cursor): void {
    madeUnshown(this);
    this.parseOffPage(from);
  }

  private parseOffPage(from: Cursor): void {
    this.stopWorker = parseOffPage({ text: this.text, from, whole: this.whole }, (answer) => this.take(answer));
  }

  private take(answer: ParseAnswer | null): void {
    if (!this.stopWorker) return;
    // A worker that failed leaves the rest to the page, from where it got to.
    if (!answer?.units) {
      this.stopWorker = null;
    } else if (this.whole) {
      // The whole text's blocks from its start: those the page has shown are known.
      const at = this.cursor?.at ?? Infinity;
      this.takeMath(answer);
      this.add(answer.units.filter((unit) => unit.start >= at));
      if (answer.units.length && answer.units.at(-1)!.start >= at) this.cursor = answer.next;
      if (!answer.next) this.cursor = null;
    } else if (this.cursor && same(answer.from, this.cursor)) {
      this.takeMath(answer);
      const { units, end, from, next } = answer;
      if (end !== undefined) {
        const blocks = units.flatMap((unit) => (unit.kind === 'block' ? [unit] : []));
        rememberStretch(parsed, this.text, from.at, { blocks, next: next ? next.at : null, end });
      }
      for (const unit of units) if (unit.kind === 'part') rememberPart(parsed, unit);
      this.add(units);
      this.cursor = next;
    }
    if (!answer?.units || !answer.next) this.stopWorker = null;
    for (const listener of [...this.listeners]) listener();
  }

  private takeMath(answer: ParseAnswer): void {
    for (const [key, math] of answer.math) rememberMath(key, math);
  }
}
