import { useCallback, useRef, useState } from 'react';
import { OverlayCard, useOverlay } from '../frame';
import type { EmbeddedPageMessage } from './embeddedMessage';
import { clampedHeight, INVITE_HEIGHT, invitePageUrl } from './embeddedPages';
import { EmbeddedPageBox } from './EmbeddedPageBox';
import { useEmbeddedMessages } from './useEmbeddedMessages';
import { useSessionGate } from './useSessionGate';
import './embeddedPages.css';

/** The product site's invitation offer, opened signed in. */
export function InviteOverlay() {
  const { close, open } = useOverlay();
  const gate = useSessionGate(invitePageUrl);
  const [height, setHeight] = useState<number>(INVITE_HEIGHT.start);
  const frame = useRef<HTMLIFrameElement>(null);

  const onMessage = useCallback(
    (message: EmbeddedPageMessage) => {
      switch (message.type) {
        case 'invite_content_height': {
          const next = clampedHeight(message.height, INVITE_HEIGHT.clamp);
          if (next !== null) setHeight(next);
          break;
        }
        case 'invite_close':
          close();
          break;
        case 'invite_need_login':
          open('login');
          break;
      }
    },
    [close, open],
  );
  useEmbeddedMessages(frame, onMessage);

  return (
    <OverlayCard onClose={close} hideClose className="overlay-card--invite">
      {gate.checking ? (
        <div className="overlay-loading">正在检查登录状态...</div>
      ) : (
        <EmbeddedPageBox
          frame={frame}
          url={gate.url}
          title="免费获取会员"
          height={height}
          loadingText="页面加载中..."
          failureText={gate.failed ? '登录状态已失效，请重新登录后再试。' : null}
        />
      )}
    </OverlayCard>
  );
}
