import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { ChevronDownIcon, CloseIcon } from '../frame';
import { shortenFileName } from '../lib';
import { isFormatKey, useNativeEvent, type FormatKey } from '../platform';
import { useSession } from '../session';
import { formatOptions, useSettings } from '../settings';
import {
  buildConversationMarkdown,
  dirLabel,
  linkPlatformName,
  platformDisplayName,
  useClipboard,
  useConvert,
  useLinkParse,
} from '../workspace';
import { useFloatWindow } from './useFloatWindow';
import { useReminderCommands } from './useReminderCommands';
import { useShownMark } from './useShownMark';
import './FloatNotify.css';

const COUNTDOWN_START = 5;
const TICK_MS = 1000;
const RESULT_HIDE_MS = 4000;

export const LINK_PARSE_FAILED = '链接解析失败，请打开应用后重试';
export const QUOTA_USED_UP = '可用次数不足，请打开应用处理';

const formatLabel = (key: FormatKey) => formatOptions.find((o) => o.key === key)?.label ?? 'Word';

// A press on these is the control's own, never the start of a drag.
const NO_DRAG = 'button, select, input, a, [role="button"]';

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

  const [isVisible, setIsVisible] = useState(false);
  const [secondsLeft, setSecondsLeft] = useState(COUNTDOWN_START);
  const [isHovered, setIsHovered] = useState(false);
  const [hasInteracted, setHasInteracted] = useState(false);
  // Whether the quick area is open once the user (or an outcome) has taken over.
  const [expandedChoice, setExpandedChoice] = useState(false);
  // The last word of the settings overlay, when it spoke after the settings loaded.
  const [quickOptionsSaid, setQuickOptionsSaid] = useState<boolean | null>(null);
  // The user's own format and folder in this cycle; null follows the stored setting.
  const [formatChoice, setFormatChoice] = useState<FormatKey | null>(null);
  const [folderChoice, setFolderChoice] = useState<string | null>(null);
  const [linkParseStarted, setLinkParseStarted] = useState(false);
  const [linkConvertPending, setLinkConvertPending] = useState(false);
  const [linkAnswer, setLinkAnswer] = useState<{ text: string } | null>(null);
  const [localError, setLocalError] = useState<string | null>(null);
  // Conversions of this page still on their way. A new cycle resets the shown
  // state, but the button stays busy until they are in, so two outcomes never
  // race for the one result view.
  const [inFlight, setInFlight] = useState(0);
  const [cycle, setCycle] = useState(0);

  const isLink = kind === 'link';
  const parse = useLinkParse(content, isLink, token, clearAuth, linkParseStarted);
  const busy = conversion.status === 'loading' || parse.status === 'loading' || inFlight > 0;
  const result = conversion.result;
  const errorText = localError ?? (conversion.insufficientQuota ? QUOTA_USED_UP : conversion.error);
  const quickOptionsEnabled = quickOptionsSaid ?? (!settingsLoading && settings.showQuickOptions);
  const format = formatChoice ?? (isFormatKey(settings.quickFormat) ? settings.quickFormat : 'word');
  const folder = folderChoice ?? settings.downloadDir;
  const isExpanded = isVisible && (hasInteracted ? expandedChoice : quickOptionsEnabled);

  // A new cycle whenever a detection is new: either the flag or the content changed.
  const [seenDetection, setSeenDetection] = useState({ hasNew: false, content: '' });
  if (seenDetection.hasNew !== hasNew || seenDetection.content !== content) {
    setSeenDetection({ hasNew, content });
    if (hasNew && content) {
      setCycle((n) => n + 1);
      setIsVisible(true);
      setSecondsLeft(COUNTDOWN_START);
      setIsHovered(false);
      setHasInteracted(false);
      setExpandedChoice(false);
      setFormatChoice(null);
      setFolderChoice(null);
      setLinkParseStarted(false);
      setLinkConvertPending(false);
      setLinkAnswer(null);
      setLocalError(null);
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
      setHasInteracted(true);
      setExpandedChoice(true);
    }
  }

  // A link converted from here: its assistant-only text, once the parse is in.
  if (linkConvertPending && parse.status === 'error') {
    setLinkConvertPending(false);
    setLocalError(parse.error || LINK_PARSE_FAILED);
  } else if (linkConvertPending && parse.status === 'success') {
    setLinkConvertPending(false);
    const text =
      parse.segments.length > 0
        ? buildConversationMarkdown(parse.segments, 'assistantOnly', platformDisplayName(parse.platform))
        : parse.markdown;
    if (text.trim()) setLinkAnswer({ text });
  }

  const resultTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Set in the click itself: a second click before the next render converts nothing.
  const starting = useRef(false);

  const cancelResultTimer = useCallback(() => {
    if (resultTimer.current !== null) clearTimeout(resultTimer.current);
    resultTimer.current = null;
  }, []);
  useEffect(() => cancelResultTimer, [cancelResultTimer]);

  const hide = useCallback(async () => {
    cancelResultTimer();
    clearNew();
    setIsVisible(false);
    setHasInteracted(false);
    setExpandedChoice(false);
    setLinkConvertPending(false);
    setLinkParseStarted(false);
    resetConversion();
    await floatWindow.hide();
  }, [cancelResultTimer, clearNew, resetConversion, floatWindow]);

  const startResultTimer = useCallback(() => {
    cancelResultTimer();
    resultTimer.current = setTimeout(() => {
      resultTimer.current = null;
      void hide();
    }, RESULT_HIDE_MS);
  }, [cancelResultTimer, hide]);

  const convertText = useCallback(
    async (text: string) => {
      if (!text.trim()) return;
      setLocalError(null);
      setInFlight((n) => n + 1);
      try {
        await convert({ answer: text, format, templateId: null, downloadDir: folder });
      } finally {
        setInFlight((n) => n - 1);
      }
    },
    [convert, format, folder],
  );

  // The latest values for work that outlives a render.
  const latest = useRef({ hide, convertText, isHovered });
  useLayoutEffect(() => {
    latest.current = { hide, convertText, isHovered };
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

  // The countdown: a fresh second after every tick, held while hovered, busy or taken over.
  const counting = isVisible && !isHovered && !hasInteracted && !busy;
  useEffect(() => {
    if (!counting) return;
    if (secondsLeft <= 0) {
      void latest.current.hide();
      return;
    }
    const timer = setTimeout(() => setSecondsLeft((s) => s - 1), TICK_MS);
    return () => clearTimeout(timer);
  }, [counting, secondsLeft]);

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

  // The parsed link's answer, converted once.
  const convertedAnswer = useRef<{ text: string } | null>(null);
  useEffect(() => {
    if (!linkAnswer || convertedAnswer.current === linkAnswer) return;
    convertedAnswer.current = linkAnswer;
    void latest.current.convertText(linkAnswer.text);
  }, [linkAnswer]);

  const onConvert = async () => {
    setHasInteracted(true);
    setExpandedChoice(isExpanded);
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
      setLinkConvertPending(true);
      setLinkParseStarted(true);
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
    setHasInteracted(true);
    const next = !isExpanded;
    setExpandedChoice(next);
    if (next && result) void floatWindow.toResultSize();
    else void floatWindow.setExpanded(next);
  };

  const onFormatChange = (value: string) => {
    if (!isFormatKey(value)) return;
    setHasInteracted(true);
    setExpandedChoice(isExpanded);
    setFormatChoice(value);
    void setQuickFormat(value);
  };

  const onPickFolder = async () => {
    setHasInteracted(true);
    setExpandedChoice(isExpanded);
    let chosen: string | null;
    try {
      chosen = await commands.selectDownloadDir(folder);
    } catch {
      return;
    }
    if (chosen === null || chosen === undefined) return;
    setFolderChoice(chosen);
    void setDownloadDir(chosen);
  };

  const onOpen = async (open: (path: string) => Promise<unknown>) => {
    if (!result) return;
    await open(result.path).catch(() => {});
    await hide();
  };

  // Only an enter and a leave say where the pointer is; the end of a drag
  // counts as leaving. The window system's drag takes the button release
  // away from the page, so afterwards the web view may go on reporting the
  // primary button as held: an enter with a button state that no press on
  // the card began is set aside, and a later move whose state is plain again
  // stands for it.
  const pressed = useRef(false);
  const enterSetAside = useRef(false);
  const staleButton = (e: MouseEvent<HTMLDivElement>) => (e.buttons & 1) !== 0 && !pressed.current;
  const rest = () => {
    setIsHovered(true);
    cancelResultTimer();
  };
  const onMouseEnter = (e: MouseEvent<HTMLDivElement>) => {
    floatWindow.pointerSeen();
    if (staleButton(e)) enterSetAside.current = true;
    else rest();
  };
  const onMouseMove = (e: MouseEvent<HTMLDivElement>) => {
    floatWindow.pointerSeen();
    if (!enterSetAside.current || staleButton(e)) return;
    enterSetAside.current = false;
    rest();
  };
  const onMouseLeave = () => {
    floatWindow.pointerSeen();
    enterSetAside.current = false;
    setIsHovered(false);
    if (result && !errorText) startResultTimer();
  };
  const onMouseUp = () => {
    floatWindow.pointerSeen();
    pressed.current = false;
  };

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    floatWindow.pointerSeen();
    if (e.button !== 0) return;
    pressed.current = true;
    if (e.detail > 1) return;
    if (e.target instanceof Element && e.target.closest(NO_DRAG)) return;
    void floatWindow.startDrag().finally(() => {
      // The window system took the release.
      pressed.current = false;
      setIsHovered(false);
    });
  };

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
  const folderText = dirLabel(folder, defaultDownloadDir);
  const showResult = result !== null && !errorText;

  return (
    <div
      className={`float-notify${isExpanded ? ' float-notify--expanded' : ''}`}
      onMouseEnter={onMouseEnter}
      onMouseMove={onMouseMove}
      onMouseLeave={onMouseLeave}
      onMouseDown={onMouseDown}
      onMouseUp={onMouseUp}
    >
      <div className="float-notify__main">
        <div className="float-notify__drag" title="拖动调整检测提醒位置" aria-label="拖动调整检测提醒位置">
          <span className="float-notify__dot" aria-hidden="true" />
          <span className="float-notify__title">{headline}</span>
          {!hasInteracted && <span className="float-notify__countdown">{secondsLeft}s</span>}
        </div>
        <div className="float-notify__controls">
          <div className="float-notify__split">
            <button
              type="button"
              className="float-notify__convert"
              disabled={busy || isChecking || settingsLoading || result !== null}
              onClick={() => void onConvert()}
            >
              {buttonText}
            </button>
            <button
              type="button"
              className={`float-notify__expand${isExpanded ? ' float-notify__expand--open' : ''}`}
              aria-label={isExpanded ? '收起快捷转换选项' : '展开快捷转换选项'}
              aria-expanded={isExpanded}
              onClick={onToggleExpanded}
            >
              <ChevronDownIcon size={13} />
            </button>
          </div>
          <button type="button" className="float-notify__close" aria-label="关闭" onClick={() => void hide()}>
            <CloseIcon size={15} />
          </button>
        </div>
      </div>
      {isExpanded &&
        (showResult ? (
          <div className="float-notify__quick float-notify__result">
            <div className="float-notify__message float-notify__message--saved" title={result.fileName}>
              已保存：{shortenFileName(result.fileName)}
            </div>
            <div className="float-notify__result-actions">
              <button type="button" className="float-notify__result-button" onClick={() => void onOpen(commands.openPath)}>
                打开文件
              </button>
              <button
                type="button"
                className="float-notify__result-button"
                onClick={() => void onOpen(commands.revealPath)}
              >
                打开所在文件夹
              </button>
            </div>
          </div>
        ) : (
          <div className="float-notify__quick">
            <label className="float-notify__field">
              <span className="float-notify__label">转换为</span>
              <select
                className="float-notify__select"
                aria-label="转换格式"
                value={format}
                disabled={busy}
                onChange={(e) => onFormatChange(e.target.value)}
              >
                {formatOptions.map((o) => (
                  <option key={o.key} value={o.key}>
                    {o.label}
                  </option>
                ))}
              </select>
            </label>
            <div className="float-notify__field">
              <span className="float-notify__label">保存到</span>
              <button
                type="button"
                className="float-notify__folder"
                title={folderText}
                disabled={busy}
                onClick={() => void onPickFolder()}
              >
                {folderText}
              </button>
            </div>
            {errorText && (
              <div className="float-notify__message float-notify__message--error" title={errorText}>
                {errorText}
              </div>
            )}
          </div>
        ))}
    </div>
  );
}

export default FloatNotify;
