import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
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
  const { settings, defaultDownloadDir, loading: settingsLoading, setQuickFormat, setDownloadDir } = useSettings();
  const floatWindow = useFloatWindow();
  const commands = useReminderCommands();

  const [isVisible, setIsVisible] = useState(false);
  const [secondsLeft, setSecondsLeft] = useState(COUNTDOWN_START);
  const [isHovered, setIsHovered] = useState(false);
  const [hasInteracted, setHasInteracted] = useState(false);
  const [isExpanded, setIsExpanded] = useState(false);
  const [quickOptionsEnabled, setQuickOptionsEnabled] = useState(false);
  const [format, setFormat] = useState<FormatKey>('word');
  const [folder, setFolder] = useState<string | null>(null);
  const [linkParseStarted, setLinkParseStarted] = useState(false);
  const [linkConvertPending, setLinkConvertPending] = useState(false);
  const [localError, setLocalError] = useState<string | null>(null);
  // Conversions of this page still on their way. A new cycle resets the shown
  // state, but the button stays busy until they are in, so two outcomes never
  // race for the one result view.
  const [inFlight, setInFlight] = useState(0);
  const [cycle, setCycle] = useState(0);

  const formatChosen = useRef(false);
  const folderChosen = useRef(false);
  // Set in the click itself: a second click before the next render converts nothing.
  const starting = useRef(false);
  const resultTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const isLink = kind === 'link';
  const parse = useLinkParse(content, isLink, token, clearAuth, linkParseStarted);
  const busy = conversion.status === 'loading' || parse.status === 'loading' || inFlight > 0;
  const result = conversion.result;
  const errorText = localError ?? conversion.error;

  // The latest values for callbacks that outlive a render.
  const latest = useRef({ settings, quickOptionsEnabled, isHovered, isVisible });
  latest.current = { settings, quickOptionsEnabled, isHovered, isVisible };

  const resetRef = useRef(conversion.reset);
  resetRef.current = conversion.reset;

  const cancelResultTimer = () => {
    if (resultTimer.current !== null) clearTimeout(resultTimer.current);
    resultTimer.current = null;
  };
  useEffect(() => cancelResultTimer, []);

  const hide = useCallback(async () => {
    cancelResultTimer();
    clearNew();
    setIsVisible(false);
    setIsExpanded(false);
    setHasInteracted(false);
    setLinkConvertPending(false);
    setLinkParseStarted(false);
    resetRef.current();
    await floatWindow.hide();
  }, [clearNew, floatWindow]);
  const hideRef = useRef(hide);
  hideRef.current = hide;

  const startResultTimer = () => {
    cancelResultTimer();
    resultTimer.current = setTimeout(() => {
      resultTimer.current = null;
      void hideRef.current();
    }, RESULT_HIDE_MS);
  };

  // Settings follow the store unless the user chose otherwise in this cycle.
  useEffect(() => {
    if (settingsLoading) return;
    if (!formatChosen.current) setFormat(isFormatKey(settings.quickFormat) ? settings.quickFormat : 'word');
    if (!folderChosen.current) setFolder(settings.downloadDir);
    setQuickOptionsEnabled(settings.showQuickOptions);
  }, [settingsLoading, settings.quickFormat, settings.downloadDir, settings.showQuickOptions]);

  useNativeEvent('quick-options-setting-changed', (payload) => {
    setQuickOptionsEnabled(payload?.enabled === true);
  });

  // Nothing detected when the page starts: the window goes away at once.
  useEffect(() => {
    if (isReady && !content) void hideRef.current();
  }, [isReady, content]);

  // A new cycle for every new detection.
  useEffect(() => {
    if (!hasNew || !content) return;
    const { settings: stored, quickOptionsEnabled: expanded } = latest.current;
    cancelResultTimer();
    setCycle((n) => n + 1);
    formatChosen.current = false;
    folderChosen.current = false;
    setIsVisible(true);
    setSecondsLeft(COUNTDOWN_START);
    setIsHovered(false);
    setHasInteracted(false);
    setIsExpanded(expanded);
    setFormat(isFormatKey(stored.quickFormat) ? stored.quickFormat : 'word');
    setFolder(stored.downloadDir);
    setLinkParseStarted(false);
    setLinkConvertPending(false);
    setLocalError(null);
    resetRef.current();
    void floatWindow.setExpanded(expanded);
  }, [hasNew, content, floatWindow]);

  // A share link copied now goes to the main panel (the native side raises it).
  useEffect(() => {
    if (isVisible && isLink && isLive && hasNew && !busy && !result) void hideRef.current();
  }, [isVisible, isLink, isLive, hasNew, busy, result]);

  // Until the user takes over, the quick area follows the setting.
  useEffect(() => {
    if (!isVisible || hasInteracted || isExpanded === quickOptionsEnabled) return;
    setIsExpanded(quickOptionsEnabled);
    void floatWindow.setExpanded(quickOptionsEnabled);
  }, [isVisible, hasInteracted, isExpanded, quickOptionsEnabled, floatWindow]);

  // The countdown: a fresh second after every tick, held while hovered, busy or taken over.
  const counting = isVisible && !isHovered && !hasInteracted && !busy;
  useEffect(() => {
    if (!counting) return;
    if (secondsLeft <= 0) {
      void hideRef.current();
      return;
    }
    const timer = setTimeout(() => setSecondsLeft((s) => s - 1), TICK_MS);
    return () => clearTimeout(timer);
  }, [counting, secondsLeft]);

  // Outcomes.
  useEffect(() => {
    if (conversion.insufficientQuota) setLocalError(QUOTA_USED_UP);
  }, [conversion.insufficientQuota]);

  useEffect(() => {
    if (!errorText || !latest.current.isVisible) return;
    setHasInteracted(true);
    setIsExpanded(true);
    void floatWindow.setExpanded(true);
  }, [errorText, floatWindow]);

  useEffect(() => {
    if (!result || !latest.current.isVisible) return;
    setHasInteracted(true);
    setIsExpanded(true);
    void floatWindow.toResultSize();
    if (!latest.current.isHovered) startResultTimer();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [result, floatWindow]);

  const convertText = async (text: string) => {
    if (!text.trim()) return;
    setLocalError(null);
    setInFlight((n) => n + 1);
    try {
      await conversion.convert({ answer: text, format, templateId: null, downloadDir: folder });
    } finally {
      setInFlight((n) => n - 1);
    }
  };
  const convertRef = useRef(convertText);
  convertRef.current = convertText;

  // A link converted from here: its assistant-only text, once the parse is in.
  useEffect(() => {
    if (!linkConvertPending) return;
    if (parse.status === 'error') {
      setLinkConvertPending(false);
      setLocalError(parse.error || LINK_PARSE_FAILED);
    } else if (parse.status === 'success') {
      setLinkConvertPending(false);
      const text =
        parse.segments.length > 0
          ? buildConversationMarkdown(parse.segments, 'assistantOnly', platformDisplayName(parse.platform))
          : parse.markdown;
      void convertRef.current(text);
    }
  }, [linkConvertPending, parse.status, parse.error, parse.segments, parse.platform, parse.markdown]);

  const onConvert = async () => {
    setHasInteracted(true);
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
    setIsExpanded(next);
    if (next && result) void floatWindow.toResultSize();
    else void floatWindow.setExpanded(next);
  };

  const onFormatChange = (value: string) => {
    if (!isFormatKey(value)) return;
    formatChosen.current = true;
    setHasInteracted(true);
    setFormat(value);
    void setQuickFormat(value);
  };

  const onPickFolder = async () => {
    setHasInteracted(true);
    let chosen: string | null;
    try {
      chosen = await commands.selectDownloadDir(folder);
    } catch {
      return;
    }
    if (chosen === null || chosen === undefined) return;
    folderChosen.current = true;
    setFolder(chosen);
    void setDownloadDir(chosen);
  };

  const onOpen = async (open: (path: string) => Promise<unknown>) => {
    if (!result) return;
    await open(result.path).catch(() => {});
    await hide();
  };

  const onMouseEnter = () => {
    setIsHovered(true);
    cancelResultTimer();
  };
  const onMouseLeave = () => {
    setIsHovered(false);
    if (result && !errorText) startResultTimer();
  };

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || e.detail > 1) return;
    if (e.target instanceof Element && e.target.closest(NO_DRAG)) return;
    void floatWindow.startDrag().finally(() => setIsHovered(false));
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
      onMouseLeave={onMouseLeave}
      onMouseDown={onMouseDown}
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
