import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { FIRST_SCREEN_BLOCKS, FIRST_SCREEN_CHARS, LATER_BLOCKS, LATER_CHARS, SHORT_ANSWER_CHARS } from './passSizes';
import type { PreviewDocument } from './previewDocument';
import type { Unit } from './stages';

/** Calls `callback` once the page has painted; gives back what cancels it. */
export function afterPaint(callback: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== 'function') {
    timer = setTimeout(callback, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(callback, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/** How many of `units` a pass from `from` shows: about `chars` characters of them, at most `most`, and at least one. */
function passEnd(units: readonly Unit[], from: number, chars: number, most = Infinity): number {
  let end = from;
  let used = 0;
  while (end < units.length && (end === from || (used + units[end].source.length <= chars && end - from < most))) used += units[end++].source.length;
  return end;
}

/**
 * How many units the first pass shows: a short answer whole (a second pass
 * would only cost a frame), a long one's first screenful, and the units after
 * it that are on screen already: the same trees, left as they are.
 */
function firstPass(document: PreviewDocument | null, onScreen: WeakSet<object>): number {
  if (!document) return 0;
  if (document.text.length <= SHORT_ANSWER_CHARS) return Infinity;
  const { units } = document;
  let end = passEnd(units, 0, FIRST_SCREEN_CHARS, FIRST_SCREEN_BLOCKS);
  while (end < units.length && onScreen.has(units[end].nodes)) end++;
  return end;
}

/**
 * The units of the document to render now: about a screenful in the first
 * pass, then the same share in each later pass after a paint, as they are
 * parsed, so a long answer shows its top at once. Of a new answer, what is
 * on screen of the one before stays.
 */
export function useProgressiveBlocks(document: PreviewDocument | null): Unit[] {
  const onScreen = useRef(new WeakSet<object>());
  const [passes, setPasses] = useState(() => ({ document, shown: firstPass(document, onScreen.current) }));
  let { shown } = passes;
  if (passes.document !== document) {
    shown = firstPass(document, onScreen.current);
    setPasses({ document, shown });
  }
  const units = document?.units ?? [];
  const complete = !document || (document.complete && shown >= units.length);

  useLayoutEffect(() => {
    onScreen.current = new WeakSet(units.slice(0, shown).map((unit) => unit.nodes));
  });

  // The worker's parse ends with the document it was for.
  useLayoutEffect(() => {
    document?.open();
    return () => document?.close();
  }, [document]);

  useEffect(() => {
    if (complete || !document) return;
    let painted = false;
    let over = false;
    // The same share each time: a growing one would make the last passes of a long answer the longest.
    const next = () => {
      if (over || !painted) return;
      if (document.units.length <= shown && !document.parseHere()) return;
      setPasses((current) =>
        current.document === document ? { document, shown: passEnd(document.units, current.shown, LATER_CHARS, LATER_BLOCKS) } : current,
      );
    };
    const stop = document.subscribe(next);
    const cancel = afterPaint(() => {
      painted = true;
      next();
    });
    return () => {
      over = true;
      stop();
      cancel();
    };
  }, [document, complete, shown]);

  return units.slice(0, shown);
}
