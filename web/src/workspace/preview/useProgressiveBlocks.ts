import { useEffect, useLayoutEffect, useState } from 'react';
import { FIRST_SCREEN_CHARS, LATER_CHARS, SHORT_ANSWER_CHARS } from './passSizes';
import type { PreviewDocument } from './previewDocument';
import type { Unit } from './stages';

function afterPaint(callback: () => void): () => void {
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

/** How many of `units` a pass from `from` shows: about `chars` characters of them, and at least one. */
function passEnd(units: readonly Unit[], from: number, chars: number): number {
  let end = from;
  let used = 0;
  while (end < units.length && (end === from || used + units[end].source.length <= chars)) used += units[end++].source.length;
  return end;
}

// A short answer is rendered whole: a second pass would only cost a frame.
const firstPass = (document: PreviewDocument | null) =>
  !document ? 0 : document.text.length <= SHORT_ANSWER_CHARS ? Infinity : passEnd(document.units, 0, FIRST_SCREEN_CHARS);

/**
 * The units of the document to render now: about a screenful in the first
 * pass, then the same share in each later pass after a paint, as they are
 * parsed, so a long answer shows its top at once.
 */
export function useProgressiveBlocks(document: PreviewDocument | null): Unit[] {
  const [passes, setPasses] = useState(() => ({ document, shown: firstPass(document) }));
  let { shown } = passes;
  if (passes.document !== document) {
    shown = firstPass(document);
    setPasses({ document, shown });
  }
  const units = document?.units ?? [];
  const complete = !document || (document.complete && shown >= units.length);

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
        current.document === document ? { document, shown: passEnd(document.units, current.shown, LATER_CHARS) } : current,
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
