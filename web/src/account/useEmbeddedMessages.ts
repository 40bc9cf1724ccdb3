import { useEffect, useRef } from 'react';
import type { RefObject } from 'react';
import { readEmbeddedMessage } from './embeddedMessage';
import type { EmbeddedPageMessage } from './embeddedMessage';

/**
 * Hands `onMessage` every message the frame's own page posts from the product
 * site, while the calling overlay is mounted. Everything else is dropped here.
 */
export function useEmbeddedMessages(
  frame: RefObject<HTMLIFrameElement | null>,
  onMessage: (message: EmbeddedPageMessage) => void,
): void {
  const handler = useRef(onMessage);
  handler.current = onMessage;
  useEffect(() => {
    const listener = (event: MessageEvent) => {
      const message = readEmbeddedMessage(event, frame.current?.contentWindow);
      if (message) handler.current(message);
    };
    window.addEventListener('message', listener);
    return () => window.removeEventListener('message', listener);
  }, [frame]);
}
