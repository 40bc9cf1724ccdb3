import { useCallback, useRef, useState } from 'react';
import { OverlayCard, useOverlay } from '../frame';
import type { EmbeddedPageMessage } from './embeddedMessage';
import { clampedHeight, QUOTA_HEIGHT, quotaPageUrl } from './embeddedPages';
import { EmbeddedPageBox } from './EmbeddedPageBox';
import { useEmbeddedMessages } from './useEmbeddedMessages';
import './embeddedPages.css';

/** The product site's notice that the conversion quota is used up. */
export function QuotaOverlay() {
  const { close, open } = useOverlay();
  const [height, setHeight] = useState<number>(QUOTA_HEIGHT.start);
  const frame = useRef<HTMLIFrameElement>(null);

  const onMessage = useCallback(
    (message: EmbeddedPageMessage) => {
      switch (message.type) {
        case 'quota_modal_content_height': {
          const next = clampedHeight(message.height, QUOTA_HEIGHT.clamp);
          if (next !== null) setHeight(next);
          break;
        }
        case 'quota_modal_close':
          close();
          break;
        case 'quota_modal_open_purchase':
          open('purchase');
          break;
        case 'quota_modal_open_invite':
          open('invite');
          break;
      }
    },
    [close, open],
  );
  useEmbeddedMessages(frame, onMessage);

  return (
    <OverlayCard onClose={close} hideClose className="overlay-card--quota">
      <EmbeddedPageBox frame={frame} url={quotaPageUrl()} title="额度不足" height={height} loadingText="加载中..." />
    </OverlayCard>
  );
}
