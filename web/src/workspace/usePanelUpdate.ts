import { useCallback, useEffect, useState } from 'react';
import { invoke, useNativeEvent } from '../platform';
import { trackEvent } from '../tracking';

export interface UpdateState {
  version: string;
  phase: 'available' | 'installing';
  error: string | null;
}

export const UPDATE_FAILED = '更新下载失败，请稍后重试';

/** The update pill's state: found by the updater (event or pending query), then installed on request. */
export function usePanelUpdate() {
  const [update, setUpdate] = useState<UpdateState | null>(null);

  useNativeEvent('update-available', (version) => {
    if (typeof version === 'string' && version !== '') setUpdate({ version, phase: 'available', error: null });
  });

  useEffect(() => {
    let live = true;
    invoke('get_pending_update').then(
      (version) => {
        // An event that came first wins.
        if (live && typeof version === 'string' && version !== '')
          setUpdate((u) => u ?? { version, phase: 'available', error: null });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const install = useCallback(() => {
    if (!update || update.phase === 'installing') return;
    const { version } = update;
    setUpdate({ version, phase: 'installing', error: null });
    trackEvent('desktop_update_install', { version });
    invoke('install_update').catch(() => {
      setUpdate((u) => (u && u.version === version ? { version, phase: 'available', error: UPDATE_FAILED } : u));
    });
  }, [update]);

  return { update, install };
}
