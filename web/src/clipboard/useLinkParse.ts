import { useEffect, useState } from 'react';
import { trackEvent } from '../tracking';
import { extractUrl, normalizeSegments, PARSE_FAILED } from './linkParse';
import type { Segment } from './linkParse';

export type LinkParseStatus = 'idle' | 'loading' | 'success' | 'error';

export interface LinkParseState {
  status: LinkParseStatus;
  markdown: string;
  platform: string;
  segments: Segment[];
  error: string | null;
}

const idle: LinkParseState = { status: 'idle', markdown: '', platform: '', segments: [], error: null };

/**
 * Parses a share link whenever its inputs change. Only the run of the latest
 * inputs may write its outcome: a slow answer for an older link is dropped.
 */
export function useLinkParse(
  link: string,
  isLink: boolean,
  token: string,
  onUnauthorized: () => void,
  start = true,
): LinkParseState {
  const [state, setState] = useState<LinkParseState>(idle);

  useEffect(() => {
    if (!isLink || !link || !start) {
      setState(idle);
      return;
    }
    let current = true;
    setState((s) => ({ ...s, status: 'loading', error: null, markdown: '' }));
    extractUrl(link, token, onUnauthorized).then(
      (outcome) => {
        if (!current) return;
        if (outcome.ok) {
          const { markdown, platform, segments } = outcome.data;
          setState({ status: 'success', markdown, platform, segments: normalizeSegments(segments), error: null });
          trackEvent('desktop_parse_link', { ok: true, platform });
        } else {
          setState((s) => ({ ...s, status: 'error', error: outcome.message }));
          trackEvent('desktop_parse_link', { ok: false });
        }
      },
      () => {
        if (current) setState((s) => ({ ...s, status: 'error', error: PARSE_FAILED }));
      },
    );
    return () => {
      current = false;
    };
  }, [link, isLink, token, onUnauthorized, start]);

  return state;
}
