import { useCallback, useEffect, useRef, useState } from 'react';
import { getDeviceId } from '../api';
import { OverlayCard, useOverlay } from '../frame';
import { useSession } from '../session';
import { LOGIN_SUCCESS_TYPES, loginPairOf } from './embeddedMessage';
import type { EmbeddedPageMessage } from './embeddedMessage';
import { clampedHeight, LOGIN_HEIGHT, loginPageUrl } from './embeddedPages';
import { useEmbeddedMessages } from './useEmbeddedMessages';
import './embeddedPages.css';

/** The product site's sign-in page in the panel. */
export function LoginOverlay() {
  const { close } = useOverlay();
  const { handleLoginSuccess } = useSession();
  const [url, setUrl] = useState<string | null>(null);
  const [height, setHeight] = useState<number>(LOGIN_HEIGHT.start);
  const frame = useRef<HTMLIFrameElement>(null);
  const signingIn = useRef(false);

  useEffect(() => {
    let live = true;
    void getDeviceId().then((id) => live && setUrl(loginPageUrl(id)));
    return () => {
      live = false;
    };
  }, []);

  const onMessage = useCallback(
    (message: EmbeddedPageMessage) => {
      if (message.type === 'login_content_height') {
        const next = clampedHeight(message.height, LOGIN_HEIGHT.clamp);
        if (next !== null) setHeight(next);
      } else if (LOGIN_SUCCESS_TYPES.includes(message.type)) {
        const pair = loginPairOf(message);
        if (!pair || signingIn.current) return;
        signingIn.current = true;
        handleLoginSuccess(pair.accessToken, pair.refreshToken).then(
          () => close(),
          // The tokens could not be stored: stay open, the page can send again.
          () => void (signingIn.current = false),
        );
      } else if (message.type === 'login_close' || message.type === 'login-modal-closed') {
        close();
      }
    },
    [close, handleLoginSuccess],
  );
  useEmbeddedMessages(frame, onMessage);

  return (
    <OverlayCard onClose={close} hideClose className="overlay-card--login">
      {url === null ? (
        <div className="overlay-loading">登录页加载中...</div>
      ) : (
        <iframe
          ref={frame}
          className="embedded-page__login-frame"
          src={url}
          title="NV畅格登录"
          scrolling="no"
          style={{ height }}
        />
      )}
    </OverlayCard>
  );
}
