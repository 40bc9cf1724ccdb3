import { useEffect, useLayoutEffect, useRef, type Dispatch } from 'react';
import { parsedLinkText, type LinkParseState } from '../clipboard';
import type { CycleAction, CycleState } from './useReminderCycle';

export const LINK_PARSE_FAILED = '链接解析失败，请打开应用后重试';

/**
 * A link converted from the reminder: once its parse is in, its
 * assistant-only text is converted once (a failed parse is the cycle's error).
 */
export function useLinkAnswer(
  parse: LinkParseState,
  cycle: Pick<CycleState, 'linkConvertPending' | 'linkAnswer'>,
  dispatch: Dispatch<CycleAction>,
  convertText: (text: string) => Promise<void>,
): void {
  const { linkConvertPending, linkAnswer } = cycle;
  if (linkConvertPending && parse.status === 'error') {
    dispatch({ type: 'linkParseFailed', error: parse.error || LINK_PARSE_FAILED });
  } else if (linkConvertPending && parse.status === 'success') {
    dispatch({ type: 'linkParsed', text: parsedLinkText(parse, 'assistantOnly') });
  }

  const latestConvert = useRef(convertText);
  useLayoutEffect(() => {
    latestConvert.current = convertText;
  });
  const convertedAnswer = useRef<{ text: string } | null>(null);
  useEffect(() => {
    if (!linkAnswer || convertedAnswer.current === linkAnswer) return;
    convertedAnswer.current = linkAnswer;
    void latestConvert.current(linkAnswer.text);
  }, [linkAnswer]);
}
