import { useState } from 'react';
import { OverlayCard, useOverlay } from '../frame';
import { pickFolder, type FormatKey } from '../platform';
import { formatOptions } from './formatOptions';
import { SettingsRow } from './SettingsRow';
import { ShortcutKey } from './ShortcutKey';
import { useAppVersionText } from './useAppVersionText';
import { useSettings } from './useSettings';
import './SettingsOverlay.css';

const ignore = () => {};

/** The settings overlay: every setting of the desktop client, edited in place. */
export function SettingsOverlay() {
  const { close } = useOverlay();
  const {
    settings,
    defaultDownloadDir,
    loading,
    shortcutErrors,
    setClipboardListening,
    setFloatNotify,
    setMinimizeToTray,
    setShowQuickOptions,
    setAutostart,
    setDownloadDir,
    setShortcut,
    resetShortcuts,
  } = useSettings();
  const version = useAppVersionText();
  const [recording, setRecording] = useState<FormatKey | null>(null);

  const folder = settings.downloadDir ?? defaultDownloadDir ?? '默认下载目录';
  const chooseFolder = async () => {
    const picked = await pickFolder(settings.downloadDir);
    if (picked !== null) await setDownloadDir(picked).catch(ignore);
  };

  return (
    <OverlayCard onClose={close} className="settings-modal">
      <div className="settings">
        <div className="settings__header">
          <h2 className="settings__title">设置</h2>
          <p className="settings__desc">按自己的工作节奏调整桌面端行为</p>
        </div>
        <div className="settings__body">
          <SettingsRow
            label="剪贴板监听"
            description="关闭后不再自动检测复制的 AI 回答或分享链接"
            checked={settings.clipboardListening}
            disabled={loading}
            onChange={setClipboardListening}
          />
          <SettingsRow
            label="检测提醒"
            description="检测到 AI 回答时在屏幕右下角提醒；检测到分享链接则直接唤起主窗口并自动解析"
            checked={settings.floatNotify}
            disabled={loading || !settings.clipboardListening}
            onChange={setFloatNotify}
          />
          <SettingsRow
            label="在检测提醒中显示快捷转换选项"
            description="开启后默认展开格式与保存目录；关闭时仍可点击箭头临时展开"
            checked={settings.showQuickOptions}
            disabled={loading || !settings.clipboardListening || !settings.floatNotify}
            onChange={(v) => void setShowQuickOptions(v).catch(ignore)}
          />
          <SettingsRow
            label="关闭后最小化到系统托盘"
            description="开启后点关闭不退出应用，图标常驻托盘，剪贴板监听与全局热键继续工作"
            checked={settings.minimizeToTray}
            disabled={loading}
            onChange={setMinimizeToTray}
          />
          <SettingsRow
            label="开机自启"
            description="登录系统后自动启动 NV畅格桌面端"
            checked={settings.autostart}
            disabled={loading}
            // A refusal leaves the switch as set for this opening; nothing is stored.
            onChange={(v) => void setAutostart(v).catch(ignore)}
          />

          <div className="settings-row settings-row--static">
            <span className="settings-row__text">
              <span className="settings-row__title">文件保存目录</span>
              <span className="settings-row__desc" title={folder}>
                {folder}
              </span>
            </span>
            {settings.downloadDir !== null && (
              <button
                type="button"
                className="settings-link"
                disabled={loading}
                onClick={() => void setDownloadDir(null).catch(ignore)}
              >
                恢复默认
              </button>
            )}
            <button type="button" className="settings-primary" disabled={loading} onClick={() => void chooseFolder()}>
              选择目录
            </button>
          </div>

          <div className="settings-hotkeys">
            <div className="settings-hotkeys__head">
              <span className="settings-row__text">
                <span className="settings-row__title">转换热键</span>
                <span className="settings-row__desc">
                  检测到链接或 Markdown 后，在任意应用按下即可直接转换。点击键位后按新组合改键，按退格清除
                </span>
              </span>
              <button
                type="button"
                className="settings-link"
                disabled={loading}
                onClick={() => void resetShortcuts().catch(ignore)}
              >
                恢复默认
              </button>
            </div>
            <div className="settings-shortcuts">
              {formatOptions.map(({ key, label }) => (
                <div className="settings-shortcut" key={key}>
                  <span className="settings-shortcut__label">{label}</span>
                  <span className="settings-shortcut__field">
                    <ShortcutKey
                      label={label}
                      accelerator={settings.shortcuts[key]}
                      recording={recording === key}
                      error={shortcutErrors[key] !== undefined}
                      disabled={loading}
                      onStart={() => setRecording(key)}
                      onStop={() => setRecording((r) => (r === key ? null : r))}
                      onRecord={(accelerator) => void setShortcut(key, accelerator).catch(ignore)}
                    />
                    {shortcutErrors[key] !== undefined && (
                      <span className="settings-shortcut__error">{shortcutErrors[key]}</span>
                    )}
                  </span>
                </div>
              ))}
            </div>
          </div>

          <div className="settings-row settings-row--static">
            <span className="settings-row__text">
              <span className="settings-row__title">应用版本</span>
            </span>
            <span className="settings-version">{version ? `v${version}` : '—'}</span>
          </div>
        </div>
      </div>
    </OverlayCard>
  );
}
