import { DownloadIcon } from '../frame';
import type { UpdateState } from './usePanelUpdate';

export function UpdatePill({ update, onInstall }: { update: UpdateState; onInstall: () => void }) {
  const installing = update.phase === 'installing';
  const label = `发现新版本 v${update.version}，点击更新`;
  return (
    <button
      type="button"
      className={`update-pill${installing ? ' update-pill--installing' : ''}`}
      title={label}
      aria-label={label}
      disabled={installing}
      onClick={onInstall}
    >
      <DownloadIcon size={12} className="update-pill__icon" />
      <span>{installing ? '更新中' : '新版本'}</span>
    </button>
  );
}
