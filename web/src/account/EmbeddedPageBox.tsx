import { useState } from 'react';
import type { RefObject } from 'react';

interface Props {
  frame: RefObject<HTMLIFrameElement>;
  /** The page address; null while it is not known yet. */
  url: string | null;
  title: string;
  /** The box's height in CSS pixels; absent when the stylesheet fixes it. */
  height?: number;
  loadingText: string;
  /** Shown in place of the loading text when the page cannot be opened. */
  failureText?: string | null;
}

/** A product page in its box: hidden under a loading pane until the frame reports that it has loaded. */
export function EmbeddedPageBox({ frame, url, title, height, loadingText, failureText }: Props) {
  const [loadedUrl, setLoadedUrl] = useState<string | null>(null);
  const loaded = url !== null && loadedUrl === url;
  return (
    <div className="embedded-page__box" style={height !== undefined ? { height } : undefined}>
      {url !== null && (
        <iframe
          key={url}
          ref={frame}
          className={loaded ? 'embedded-page__frame embedded-page__frame--loaded' : 'embedded-page__frame'}
          src={url}
          title={title}
          onLoad={() => setLoadedUrl(url)}
        />
      )}
      {!loaded && <div className="embedded-page__loading">{failureText ?? loadingText}</div>}
    </div>
  );
}
