import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { linkPlatformName, useClipboard, useLinkParse } from '../clipboard';
import { dirLabel, useConvert } from '../conversion';
import { isFormatKey, useNativeEvent, type FormatKey } from '../platform';
import { useSession } from '../session';
import { formatOptions, useSettings } from '../settings';
import { CompactView } from './CompactView';
import { QuickOptionsView } from './QuickOptionsView';
import { SavedView } from './SavedView';
import { useCardHover } from './useCardHover';
import { useFloatWindow } from './useFloatWindow';
import { useLinkAnswer } from './useLinkAnswer';
import { useReminderCommands } from './useReminderCommands';
import { useReminderCycle } from './useReminderCycle';
import { useCountdown, useResultTimer } from './useReminderTimers';
import { useShownMark } from './useShownMark';
import './FloatNotify.css';

export { LINK_PARSE_FAILED } from './useLinkAnswer';
export const QUOTA_USED_UP = '可用次数不足，请打开应用处理';

const formatLabel = (key: FormatKey) => formatOptions.find((o) => o.key === key)?.label ?? 'Word';

/** The reminder window's card: one detection, a countdown, one-click conversion and the saved file. */
export function FloatNotify() {
  const clipboard = useClipboard();
  const { content, kind, hasNew, isLive, isReady, clearNew } = clipboard;
  const session = useSession();
  const { token, isLoggedIn, isChecking, clearAuth } = session;
  const conversion = useConvert();
  const { reset: resetConversion, convert } = conversion;
  const { settings, defaultDownloadDir, loading: settingsLoading, setQuickFormat, setDownloadDir } = useSettings();
  const floatWindow = useFloatWindow();
  const commands = useReminderCommands();

  const [state, dispatch] = useReminderCycle();
  const { cycle, isVisible, secondsLeft, isHovered, hasInteracted, expandedChoice } = state;
  // The last word of the settings overlay, when it spoke after the settings loaded.
  const [quickOptionsSaid, setQuickOptionsSaid] = useState<boolean | null>(null);
  // Conversions of this page still on their way. A new cycle resets the shown
  // state, but the button stays busy until they are in, so two outcomes never
  // race for the one result view.
  const [inFlight, setInFlight] = useState(0);

  const isLink = kind === 'link';
  const parse = useLinkParse(content, isLink, token, clearAuth, state.linkParseStarted);
  const busy = conversion.status === 'loading' || parse.status === 'loading' || inFlight > 0;
  const result = conversion.result;
  const errorText = state.localError ?? (conversion.insufficientQuota ? QUOTA_USED_UP : conversion.error);
  const quickOptionsEnabled = quickOptionsSaid ?? (!settingsLoading && settings.showQuickOptions);
  const format = state.formatChoice ?? (isFormatKey(settings.quickFormat) ? settings.quickFormat : 'word');
  const folder = state.folderChoice ?? settings.downloadDir;
  const isExpanded = isVisible && (hasInteracted ? expandedChoice : quickOptionsEnabled);

  // A new cycle whenever a detection is new: either the flag or the content changed.
  const [seenDetection, setSeenDetection] = useState({ hasNew: false, content: '' });
  if (seenDetection.hasNew !== hasNew || seenDetection.content !== content) {
    setSeenDetection({ hasNew, content });
    if (hasNew && content) {
      dispatch({ type: 'detected' });
      resetConversion();
    }
  }

  // An error or a saved file takes the cycle over and opens the quick area.
  const [seenOutcome, setSeenOutcome] = useState<{ error: string | null; result: typeof result }>({
    error: null,
    result: null,
  });
  if (seenOutcome.error !== errorText || seenOutcome.result !== result) {
    setSeenOutcome({ error: errorText, result });
    if (isVisible && ((errorText && errorText !== seenOutcome.error) || (result && result !== seenOutcome.result))) {
      dispatch({ type: 'takenOver', expanded: true });
    }
  }

  const { start: startTimer, cancel: cancelResultTimer } = useResultTimer();
  // Set in the click itself: a second click before the next render converts nothing.
  const starting = useRef(false);

  const hide = useCallback(async () => {
    cancelResultTimer();
    clearNew();
    dispatch({ type: 'hidden' });
    resetConversion();
    await floatWindow.hide();
  }, [cancelResultTimer, clearNew, dispatch, resetConversion, floatWindow]);

  const startResultTimer = useCallback(() => startTimer(hide), [startTimer, hide]);

  const convertText = useCallback(
    async (text: string) => {
      if (!text.trim()) return;
      dispatch({ type: 'error', error: null });
      setInFlight((n) => n + 1);
      try {
        await convert({ answer: text, format, templateId: null, downloadDir: folder });
      } finally {
        setInFlight((n) => n - 1);
      }
    },
    [dispatch, convert, format, folder],
  );

  // The latest values for work that outlives a render.
  const latest = useRef({ hide, isHovered });
  useLayoutEffect(() => {
    latest.current = { hide, isHovered };
  });

  useNativeEvent('quick-options-setting-changed', (payload) => {
    setQuickOptionsSaid(payload?.enabled === true);
  });

  // Nothing detected when the page starts: the window goes away at once.
  useEffect(() => {
    if (isReady && !content) void latest.current.hide();
  }, [isReady, content]);

  // Each cycle starts without the last one's result timer.
  useEffect(() => {
    if (cycle > 0) cancelResultTimer();
  }, [cycle, cancelResultTimer]);

  // A share link copied now goes to the main panel (the native side raises it).
  useEffect(() => {
    if (isVisible && isLink && isLive && hasNew && !busy && !result) void latest.current.hide();
  }, [isVisible, isLink, isLive, hasNew, busy, result]);

  // Until the user takes over, the window's size follows the quick-options
  // setting; each cycle sends its opening size once.
  const sentLayout = useRef('');
  useEffect(() => {
    if (!isVisible || hasInteracted) return;
    const key = `${cycle}:${quickOptionsEnabled}`;
    if (sentLayout.current === key) return;
    sentLayout.current = key;
    void floatWindow.setExpanded(quickOptionsEnabled);
  }, [isVisible, hasInteracted, quickOptionsEnabled, cycle, floatWindow]);

  // The countdown, held while hovered, busy or taken over.
  useCountdown(
    isVisible && !isHovered && !hasInteracted && !busy,
    secondsLeft,
    () => dispatch({ type: 'tick' }),
    () => void latest.current.hide(),
  );

  // Outcomes on the window: an error opens the quick area, a saved file takes the result size.
  useEffect(() => {
    if (errorText && isVisible) void floatWindow.setExpanded(true);
    // Only a new error text resizes; later renders of the same error do not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [errorText, floatWindow]);

  useEffect(() => {
    if (!result || !isVisible) return;
    void floatWindow.toResultSize();
    if (!latest.current.isHovered) startResultTimer();
    // Only a new result does this; a change of visibility alone does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [result, floatWindow, startResultTimer]);

  useLinkAnswer(parse, state, dispatch, convertText);

  const onConvert = async () => {
    dispatch({ type: 'takenOver', expanded: isExpanded });
    if (isChecking || settingsLoading || busy || starting.current || result) return;
    if (!isLoggedIn || conversion.insufficientQuota) {
      try {
        await commands.openConvertPanel(isLink);
      } catch {
        return; // Left open, taken over; the user can still close it.
      }
      await hide();
      return;
    }
    if (isLink) {
      dispatch({ type: 'linkConversionAsked' });
      return;
    }
    starting.current = true;
    try {
      await convertText(content);
    } finally {
      starting.current = false;
    }
  };

  const onToggleExpanded = () => {
    const next = !isExpanded;
    dispatch({ type: 'takenOver', expanded: next });
    if (next && result) void floatWindow.toResultSize();
    else void floatWindow.setExpanded(next);
  };

  const onFormatChange = (value: string) => {
    if (!isFormatKey(value)) return;
    dispatch({ type: 'takenOver', expanded: isExpanded });
    dispatch({ type: 'formatChosen', format: value });
    void setQuickFormat(value);
  };

  const onPickFolder = async () => {
    dispatch({ type: 'takenOver', expanded: isExpanded });
    // Never rejects: null when the user cancels or the picker fails.
    const chosen = await commands.selectDownloadDir(folder);
    if (chosen === null) return;
    dispatch({ type: 'folderChosen', folder: chosen });
    void setDownloadDir(chosen);
  };

  // The openers never reject: the card goes whether the file opened or not.
  const onOpen = async (open: (path: string) => Promise<void>) => {
    if (!result) return;
    await open(result.path);
    await hide();
  };

  const hover = useCardHover({
    dispatch,
    onRest: cancelResultTimer,
    onLeave: () => {
      if (result && !errorText) startResultTimer();
    },
    startDrag: floatWindow.startDrag,
    pointerSeen: floatWindow.pointerSeen,
  });

  useShownMark(isVisible, cycle);

  if (!isVisible) return null;

  const headline = isLink
    ? `检测到 ${linkPlatformName(content)} 分享链接，可解析转换`
    : '检测到 AI 回答，可转换为文档';
  const buttonText = result
    ? '已保存'
    : busy
      ? '处理中…'
      : conversion.insufficientQuota
        ? '打开应用'
        : `转为 ${formatLabel(format)}`;
  const showResult = result !== null && !errorText;

  return (
    <div className={`float-notify${isExpanded ? ' float-notify--expanded' : ''}`} {...hover}>
      <CompactView
        headline={headline}
        secondsLeft={hasInteracted ? null : secondsLeft}
        buttonText={buttonText}
        convertDisabled={busy || isChecking || settingsLoading || result !== null}
        isExpanded={isExpanded}
        onConvert={() => void onConvert()}
        onToggleExpanded={onToggleExpanded}
        onClose={() => void hide()}
      />
      {isExpanded &&
        (showResult ? (
          <SavedView
            fileName={result.fileName}
            onOpenFile={() => void onOpen(commands.openPath)}
            onOpenFolder={() => void onOpen(commands.revealPath)}
          />
        ) : (
          <QuickOptionsView
            format={format}
            folderText={dirLabel(folder, defaultDownloadDir)}
            busy={busy}
            errorText={errorText}
            onFormatChange={onFormatChange}
            onPickFolder={() => void onPickFolder()}
          />
        ))}
    </div>
  );
}

export default FloatNotify;
