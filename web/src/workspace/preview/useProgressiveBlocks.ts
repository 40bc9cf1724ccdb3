import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { FIRST_SCREEN_CHARS, LATER_CHARS, SHORT_ANSWER_CHARS } from './passSizes';
import type { Block } from './splitBlocks';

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

/**
 * Readies the blocks of the later passes (each pass's blocks, in order) while
 * the page shows this one. Called as a pass renders, so the work can start
 * before the pass is on screen, and again for each render: asking twice
 * must cost nothing. What it returns is awaited before the next pass, which
 * then only renders; null: nothing to wait for.
 */
export type PrepareLater<B> = (passes: B[][]) => Promise<void> | null;

/**
 * The blocks to render now. Blocks already on screen always stay; new ones
 * come in order, about a screenful in the first pass and the rest in later
 * passes after each paint, so a long answer shows its top at once.
 */
export function useProgressiveBlocks<B extends Block>(blocks: B[], prepareLater?: PrepareLater<B>): B[] {
  const shownKeys = useRef<Set<string>>(new Set());
  const firstChars = () =>
    blocks.reduce((sum, block) => sum + block.source.length, 0) <= SHORT_ANSWER_CHARS ? Infinity : FIRST_SCREEN_CHARS;
  const [budget, setBudget] = useState(() => ({ blocks, chars: firstChars(), pass: 0 }));
  let chars = budget.chars;
  if (budget.blocks !== blocks) {
    chars = firstChars();
    setBudget({ blocks, chars, pass: 0 });
  }

  const shown: B[] = [];
  // The new blocks after this pass, by the pass that will show them.
  const later: B[][] = [];
  let used = 0;
  for (const block of blocks) {
    if (shownKeys.current.has(block.key)) {
      shown.push(block);
      continue;
    }
    // At least one new block per pass, however long it is.
    if (later.length || (used > 0 && used + block.source.length > chars)) {
      if (!later.length || (used > 0 && used + block.source.length > LATER_CHARS)) {
        later.push([]);
        used = 0;
      }
      later[later.length - 1].push(block);
      used += block.source.length;
      continue;
    }
    used += block.source.length;
    shown.push(block);
  }

  useLayoutEffect(() => {
    shownKeys.current = new Set(shown.map((block) => block.key));
  });

  const complete = !later.length;
  const ready = complete ? null : (prepareLater?.(later) ?? null);
  const { pass } = budget;
  useEffect(() => {
    if (complete) return;
    let painted = false;
    let prepared = !ready;
    let over = false;
    // The same share each time: a growing one would make the last passes of a long answer the longest.
    const next = () => {
      if (over || !painted || !prepared) return;
      setBudget((current) =>
        current.blocks === blocks ? { blocks, chars: LATER_CHARS, pass: current.pass + 1 } : current,
      );
    };
    void ready?.then(() => {
      prepared = true;
      next();
    });
    const cancel = afterPaint(() => {
      painted = true;
      next();
    });
    return () => {
      over = true;
      cancel();
    };
    // What `ready` waits for follows from the blocks and the pass.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [blocks, complete, pass]);

  return shown;
}
