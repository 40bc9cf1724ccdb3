import { useCallback, useDeferredValue, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ChevronDownIcon, EditContextMenu, FolderIcon, SettingsIcon, useOverlay, WindowHeader } from '../frame';
import { shortenDirectory } from '../lib';
import { useNativeEvent } from '../platform';
import type { FormatKey } from '../platform';
import { useSession } from '../session';
import { useSettings } from '../settings';
import { trackInstallAndActive } from '../tracking';
import { dirLabel } from '../conversion';
import { buildConversationMarkdown, platformDisplayName } from '../clipboard';
import type { AnswerMode } from '../clipboard';
import { AccountButton } from './AccountButton';
import { derivePanel } from './derivePanel';
import { FormatGrid } from './FormatGrid';
import { letReminderGoFirst } from './lazyPreview';
import { PreviewColumn } from './PreviewColumn';
import { ResultCard } from './ResultCard';
import { UpdatePill } from './UpdatePill';
import { useCardDrag } from './useCardDrag';
import { useHomeDir } from './useHomeDir';
import { usePanelActions } from './usePanelActions';
import { usePanelUpdate } from './usePanelUpdate';
import { useRichCopy } from './useRichCopy';
import { refreshSharePlatforms, sharePlatformNames } from '../clipboard';
import { notifyTemplatesUpdated } from '../conversion';
import type { TemplateSelection } from '../conversion';
import { TemplatePicker } from './TemplatePicker';
import { useClipboard } from '../clipboard';
import { useHidePanel } from './useHidePanel';
import { useConvert } from '../conversion';
import { useLinkParse } from '../clipboard';
import { useTemplates } from './useTemplates';
import './ConvertPanel.css';

const RESULT_SHOWN_MS = 60000;
const FOLDER_LABEL_WIDTH = 21;

/** The main panel: the detected answer or share link, its preview, and the conversion controls. */
export function ConvertPanel() {
  const session = useSession();
  // Heard before useClipboard's own listener: the render that shows the
  // answer already knows the reminder goes first.
  const reminderOn = useRef(false);
  useNativeEvent('clipboard-detected', (payload) => {
    if (payload.kind !== 'link' && reminderOn.current) letReminderGoFirst();
  });
  const clipboard = useClipboard();
  const settings = useSettings();
  useLayoutEffect(() => {
    reminderOn.current = !settings.loading && settings.settings.floatNotify;
  });
  const templates = useTemplates();
  const conversion = useConvert();
  const { open } = useOverlay();
  const homeDir = useHomeDir();
  const actions = usePanelActions();
  const hidePanel = useHidePanel();
  const { update, install } = usePanelUpdate();
  const onCardMouseDown = useCardDrag();
  const contentRef = useRef<HTMLDivElement>(null);
  const { copyState, copy } = useRichCopy(contentRef);

  const [parseRequested, setParseRequested] = useState(false);
  const [modeChoice, setModeChoice] = useState<AnswerMode>('assistantOnly');
  const [activeFormat, setActiveFormat] = useState<FormatKey | null>(null);
  const [selection, setSelection] = useState<TemplateSelection>({ type: 'default' });
  const [pickerOpen, setPickerOpen] = useState(false);
  const [editing, setEditing] = useState(false);
  const [manualText, setManualText] = useState('');
  // The hotkey's format, with the link it was pressed for.
  const [pendingFormat, setPendingFormat] = useState<{ format: FormatKey; link: string } | null>(null);
  const [platformNames, setPlatformNames] = useState<string[]>(sharePlatformNames);

  const { content, kind, isLive } = clipboard;
  const isLinkItem = kind === 'link';
  const parse = useLinkParse(content, isLinkItem, session.token, session.clearAuth, parseRequested);
  const view = derivePanel({ content, kind, parse, modeChoice, editing, manualText, userInfo: session.userInfo });
  const { isLink, answer, canConvert } = view;
  const signedIn = session.isLoggedIn;
  const loading = conversion.status === 'loading';
  // The whole panel's first render, and the style and layout of all its text,
  // is the heaviest work of the page's start: done at a lower priority, it
  // lets the loading frame before it reach the screen first.
  const checking = useDeferredValue(session.isChecking);

  useEffect(() => {
    trackInstallAndActive();
  }, []);

  useEffect(() => {
    let live = true;
    void refreshSharePlatforms()
      .catch(() => {})
      .then(() => {
        if (live) setPlatformNames(sharePlatformNames());
      });
    return () => {
      live = false;
    };
  }, []);

  // A new detection: a live link is parsed at once, and a manual text is discarded.
  useEffect(() => {
    setParseRequested(isLinkItem && isLive && content !== '');
    setEditing(false);
    setManualText('');
    setPendingFormat(null);
  }, [content, isLinkItem, isLive]);

  useNativeEvent('auto-parse-link', () => {
    if (isLink && content !== '') setParseRequested(true);
  });

  const startConversion = (format: FormatKey) => {
    if (loading) return;
    setActiveFormat(format);
    const templateId = selection.type === 'default' ? null : selection.id;
    // Until the settings are loaded the save reads the stored folder itself.
    const downloadDir = settings.loading ? undefined : settings.settings.downloadDir;
    void conversion.convert({ answer, format, templateId, downloadDir });
  };

  useNativeEvent('convert-shortcut', (format) => {
    if (loading) return;
    if (!signedIn) {
      open('login');
      return;
    }
    if (isLink && !parseRequested) {
      setParseRequested(true);
      setPendingFormat({ format, link: content });
      return;
    }
    if (canConvert) startConversion(format);
  });

  // A hotkey that waits for the link parse converts once there is a text, and is dropped when the parse fails.
  useEffect(() => {
    if (pendingFormat === null) return;
    // A new item drops the hotkey in this same commit: it never converts the new text.
    if (pendingFormat.link !== content || (isLink && parse.status === 'error')) {
      setPendingFormat(null);
    } else if (canConvert) {
      setPendingFormat(null);
      startConversion(pendingFormat.format);
    }
    // startConversion reads this render's state; the listed values decide when to look again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pendingFormat, canConvert, isLink, parse.status, content]);

  const { insufficientQuota, reset } = conversion;
  useEffect(() => {
    if (!insufficientQuota) return;
    open('quota');
    reset();
    setActiveFormat(null);
  }, [insufficientQuota, open, reset]);

  const { result, clearResult } = conversion;
  useEffect(() => {
    if (!result) return;
    const timer = setTimeout(clearResult, RESULT_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [result, clearResult]);

  const startEditing = () => {
    setManualText(answer);
    setEditing(true);
  };

  const clearAll = () => {
    setManualText('');
    setPendingFormat(null);
    setActiveFormat(null);
    conversion.reset();
    if (editing) return;
    clipboard.clear();
    setParseRequested(false);
    setEditing(false);
  };

  const chooseMode = (mode: AnswerMode) => {
    setModeChoice(mode);
    if (editing || view.hasManualText)
      setManualText(buildConversationMarkdown(view.segments, mode, platformDisplayName(parse.platform)));
  };

  const dismissError = () => {
    conversion.reset();
    setActiveFormat(null);
  };

  const folderLabel = dirLabel(settings.settings.downloadDir, settings.defaultDownloadDir);
  const chooseFolder = async () => {
    const dir = await actions.pickFolder(settings.settings.downloadDir ?? null);
    if (dir !== null) void settings.setDownloadDir(dir).catch(() => {});
  };

  const { userTemplates, officialTemplates, deleteTemplate } = templates;
  const deleteAndReload = useCallback(
    async (id: string | number) => {
      const ok = await deleteTemplate(id);
      if (ok) {
        notifyTemplatesUpdated();
        setSelection((s) => (s.type === 'user' && s.id === id ? { type: 'default' } : s));
      }
      return ok;
    },
    [deleteTemplate],
  );

  let templateLabel = '默认模板';
  if (selection.type === 'user')
    templateLabel = userTemplates.find((t) => t.id === selection.id)?.title || '用户模板';
  else if (selection.type === 'official')
    templateLabel = officialTemplates.find((t) => t.id === selection.id)?.name || '官方模板';

  if (checking) {
    return (
      <div className="convert-panel convert-panel--loading" onMouseDown={onCardMouseDown}>
        加载中…
        <EditContextMenu />
      </div>
    );
  }

  const header = (
    <WindowHeader
      title="NV畅格"
      onClose={hidePanel}
      actions={
        <>
          {update && <UpdatePill update={update} onInstall={install} />}
          <button
            type="button"
            className="win-header__btn panel-settings-btn"
            aria-label="设置"
            title="设置"
            onClick={() => open('settings')}
          >
            <SettingsIcon size={18} />
          </button>
          <AccountButton
            signedIn={signedIn}
            accountName={view.accountName}
            avatar={session.userInfo?.avatar}
            onClick={() => open(signedIn ? 'account' : 'login')}
          />
        </>
      }
    />
  );

  return (
    <div className="convert-panel" onMouseDown={onCardMouseDown}>
      {header}
      <main className="convert-panel__body">
        <PreviewColumn
          link={content}
          isLink={isLink}
          parse={parse}
          parseRequested={parseRequested}
          editing={editing}
          manualText={manualText}
          answer={answer}
          canClear={view.canClear}
          modes={view.modes}
          mode={view.mode}
          platformNames={platformNames}
          contentRef={contentRef}
          onParse={() => setParseRequested(true)}
          onEdit={startEditing}
          onDoneEditing={() => setEditing(false)}
          onClear={clearAll}
          onMode={chooseMode}
          onManualText={setManualText}
        />
        <aside className="convert-actions">
          {update?.error && <div className="convert-actions__update-error">{update.error}</div>}
          <div className="convert-actions__label">模板</div>
          <button
            type="button"
            className="convert-select"
            aria-disabled={!signedIn}
            title={templateLabel}
            onClick={() => signedIn && setPickerOpen(true)}
          >
            <span className="convert-select__text">{templateLabel}</span>
            <ChevronDownIcon size={14} />
          </button>
          <div className="convert-actions__label">保存到</div>
          <button
            type="button"
            className="convert-select convert-select--folder"
            title={folderLabel}
            disabled={loading}
            onClick={() => void chooseFolder()}
          >
            <span className="convert-select__text">{shortenDirectory(folderLabel, homeDir, FOLDER_LABEL_WIDTH)}</span>
            <FolderIcon size={14} />
          </button>
          <div className="convert-actions__label">导出格式</div>
          <FormatGrid
            status={conversion.status}
            activeFormat={activeFormat}
            disabled={loading || !canConvert || !signedIn}
            onFormat={startConversion}
            copyState={copyState}
            copyDisabled={!canConvert || editing}
            onCopy={() => void copy()}
          />
          {conversion.error && (
            <div className="convert-error" role="alert" onClick={dismissError}>
              {conversion.error}
            </div>
          )}
          {conversion.downloadIssue && (
            <div className="download-fallback">
              <button
                type="button"
                className="download-fallback__btn"
                disabled={loading}
                onClick={() => void conversion.retryDownload()}
              >
                {loading ? '正在重试' : '重试下载'}
              </button>
              <button
                type="button"
                className="download-fallback__btn"
                onClick={() => conversion.downloadIssue && actions.openInBrowser(conversion.downloadIssue.url)}
              >
                浏览器打开
              </button>
            </div>
          )}
          {result && (
            <ResultCard result={result} onClose={clearResult} onOpen={actions.openFile} onReveal={actions.revealFile} />
          )}
          {!signedIn && (
            <div className="login-prompt">
              <div className="login-prompt__tip">登录后即可开始转换</div>
              <button type="button" className="login-prompt__btn" onClick={() => open('login')}>
                登录账号
              </button>
            </div>
          )}
        </aside>
      </main>
      {pickerOpen && (
        <TemplatePicker
          officialTemplates={officialTemplates}
          userTemplates={userTemplates}
          selection={selection}
          onSelect={(s) => {
            setSelection(s);
            setPickerOpen(false);
          }}
          onNew={() => open('templateEditor', { id: null })}
          onEdit={(id) => open('templateEditor', { id })}
          onDelete={deleteAndReload}
          onClose={() => setPickerOpen(false)}
        />
      )}
      <EditContextMenu />
    </div>
  );
}
