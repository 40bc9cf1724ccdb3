import { useCallback, useEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';
import { buildOfficialAccountHtml, copyForOfficialAccount } from './richcopy';

export type CopyState = 'idle' | 'copied' | 'error';

const BACK_TO_IDLE_MS = 2000;

/** Copies the rendered preview inside `area` for article editors; the outcome shows for a while. */
export function useRichCopy(area: RefObject<HTMLElement>) {
  const [copyState, setCopyState] = useState<CopyState>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const settle = useCallback((state: CopyState) => {
    setCopyState(state);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopyState('idle');
    }, BACK_TO_IDLE_MS);
  }, []);

  const copy = useCallback(async () => {
    const preview = area.current?.querySelector('.md-preview');
    // The editor, the guide or a hint is showing: nothing to copy.
    if (!preview) return;
    try {
      await copyForOfficialAccount(buildOfficialAccountHtml(preview));
      settle('copied');
    } catch {
      settle('error');
    }
  }, [area, settle]);

  return { copyState, copy };
}
