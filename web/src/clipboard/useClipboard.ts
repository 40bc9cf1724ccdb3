import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, useNativeEvent } from '../platform';
import type { ClipboardPayload } from '../platform';
import { trackEvent } from '../tracking';
import { extractShareLink, looksLikeMarkdown } from './detection';
import { isMainPanelPage } from './pageRole';

export interface ClipboardState {
  content: string;
  kind: ClipboardPayload['kind'] | null;
  hasNew: boolean;
  isLive: boolean;
  isReady: boolean;
}

export interface UseClipboard extends ClipboardState {
  clearNew: () => void;
  clear: () => void;
}

const initial: ClipboardState = { content: '', kind: null, hasNew: false, isLive: false, isReady: false };

function isPayload(value: unknown): value is ClipboardPayload {
  const v = value as ClipboardPayload | null;
  return typeof v === 'object' && v !== null && typeof v.content === 'string' && typeof v.kind === 'string';
}

/** The latest detection of the clipboard watcher that the page's own checks accept. */
export function useClipboard(): UseClipboard {
  const [state, setState] = useState<ClipboardState>(initial);
  const mounted = useRef(true);

  const handle = useCallback((payload: unknown, live: boolean) => {
    if (!mounted.current || !isPayload(payload)) return;
    let content: string;
    if (payload.kind === 'link') {
      const link = extractShareLink(payload.content);
      if (link === null) return;
      content = link;
    } else {
      if (!looksLikeMarkdown(payload.content)) return;
      content = payload.content;
    }
    setState((s) => ({ ...s, content, kind: payload.kind, hasNew: true, isLive: live }));
    if (live && isMainPanelPage()) trackEvent('desktop_clipboard_detected', { kind: payload.kind });
  }, []);

  useEffect(() => {
    mounted.current = true;
    invoke('get_latest_clipboard')
      .then(
        (payload) => {
          if (payload) handle(payload, false);
        },
        () => {},
      )
      .finally(() => {
        if (mounted.current) setState((s) => ({ ...s, isReady: true }));
      });
    return () => {
      mounted.current = false;
    };
  }, [handle]);

  useNativeEvent('clipboard-detected', (payload) => handle(payload, true));

  const clearNew = useCallback(() => setState((s) => ({ ...s, hasNew: false })), []);
  const clear = useCallback(
    () => setState((s) => ({ ...s, content: '', kind: null, hasNew: false, isLive: false })),
    [],
  );
  return { ...state, clearNew, clear };
}
