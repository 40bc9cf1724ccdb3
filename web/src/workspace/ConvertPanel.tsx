import { useEffect } from 'react';
import { useSession } from '../session';
import { trackInstallAndActive } from '../tracking';
import { useAppVersion } from './useAppVersion';
import './ConvertPanel.css';

/** The main panel: its own title bar over the conversion workspace (a placeholder for now). */
export function ConvertPanel() {
  const version = useAppVersion();
  useSession();
  useEffect(() => trackInstallAndActive(), []);
  return (
    <div className="convert-panel">
      <header className="win-header" data-drag-region="">
        <div className="win-header__title">NV畅格</div>
      </header>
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
    </div>
  );
}
