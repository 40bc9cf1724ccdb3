import { useCallback, useRef, useState } from 'react';
import { OverlayCard, useOverlay } from '../frame';
import type { EmbeddedPageMessage } from './embeddedMessage';
import { clampedHeight, PURCHASE_HEIGHT, purchasePageUrl } from './embeddedPages';
import { EmbeddedPageBox } from './EmbeddedPageBox';
import { useEmbeddedMessages } from './useEmbeddedMessages';
import { useSessionGate } from './useSessionGate';
import './embeddedPages.css';

/** The product site's page for buying quota, opened signed in. */
export function PurchaseOverlay() {
  const { close, open } = useOverlay();
  const gate = useSessionGate(purchasePageUrl);
  const [height, setHeight] = useState<number>(PURCHASE_HEIGHT.start);
  const frame = useRef<HTMLIFrameElement>(null);

  const onMessage = useCallback(
    (message: EmbeddedPageMessage) => {
      switch (message.type) {
        case 'purchase_content_height': {
          const next = clampedHeight(message.height, PURCHASE_HEIGHT.clamp);
          if (next !== null) setHeight(next);
          break;
        }
        case 'purchase_close':
        case 'purchase_auto_renew_updated':
          close();
          break;
        case 'purchase_need_login':
          open('login');
          break;
      }
    },
    [close, open],
  );
  useEmbeddedMessages(frame, onMessage);

  return (
    <OverlayCard onClose={close} hideClose className="overlay-card--purchase">
      {gate.checking ? (
        <div className="overlay-loading">正在检查登录状态...</div>
      ) : (
        <EmbeddedPageBox
          frame={frame}
          url={gate.url}
          title="购买额度"
          height={height}
          loadingText="购买页加载中..."
          failureText={gate.failed ? '登录状态已失效，请重新登录后再购买。' : null}
        />
      )}
    </OverlayCard>
  );
}
