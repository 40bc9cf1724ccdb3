import { useEffect } from 'react';
import { EditContextMenu, SettingsIcon, useOverlay, WindowHeader } from '../frame';
import { useSession } from '../session';
import { useSettings } from '../settings';
import { trackInstallAndActive } from '../tracking';
import { useAppVersion } from './useAppVersion';
import { useHidePanel } from './useHidePanel';
import './ConvertPanel.css';

/** The main panel: its own title bar over the conversion workspace (a placeholder for now). */
export function ConvertPanel() {
  const version = useAppVersion();
  useSession();
  useEffect(() => trackInstallAndActive(), []);
  const hidePanel = useHidePanel();
  const { open } = useOverlay();
  // The panel lives for the whole run: its copy pushes the stored settings to
  // the native side at start.
  useSettings();
  return (
    <div className="convert-panel">
      <WindowHeader
        title="NV畅格"
        onClose={hidePanel}
        actions={
          <button type="button" className="win-header__btn" aria-label="设置" onClick={() => open('settings')}>
            <SettingsIcon size={16} />
          </button>
        }
      />
      <main className="convert-panel__body">
        <div className="convert-panel__drop">
          <svg className="convert-panel__icon" viewBox="0 0 24 24" width="28" height="28" aria-hidden="true">
            <path
              d="M9 4h6a1 1 0 0 1 1 1v1h2a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h2V5a1 1 0 0 1 1-1Zm0 2v1h6V6H9Zm-1 6h8m-8 3.5h5"
              fill="none"
              stroke="currentColor"
              strokeWidth="1.6"
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          </svg>
          <p className="convert-panel__hint">粘贴 AI 回答或分享链接</p>
        </div>
        {version !== null && <span className="convert-panel__version">v{version}</span>}
      </main>
      <EditContextMenu />
    </div>
  );
}
