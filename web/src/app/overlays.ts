import { lazy, type ComponentType } from 'react';
import { preloadSettingsOverlay, SettingsOverlay } from '../settings';
import type { OverlayTable } from '../frame';

// The account overlays are needed only once one is opened: their code (and
// the embedded pages' behind them) is a chunk of its own, fetched ahead after
// the panel's first paint or on the first opening. A chunk that cannot be
// loaded leaves its overlay empty.
const loadAccount = () => import('../account');

type AccountModule = Awaited<ReturnType<typeof loadAccount>>;

function accountOverlay(pick: (m: AccountModule) => ComponentType): ComponentType {
  return lazy<ComponentType>(() =>
    loadAccount().then(
      (m) => ({ default: pick(m) }),
      () => ({ default: () => null }),
    ),
  );
}

/** The main panel's overlays, by name. */
export const overlays: OverlayTable = {
  login: accountOverlay((m) => m.LoginOverlay),
  account: accountOverlay((m) => m.AccountOverlay),
  purchase: accountOverlay((m) => m.PurchaseOverlay),
  quota: accountOverlay((m) => m.QuotaOverlay),
  invite: accountOverlay((m) => m.InviteOverlay),
  templateEditor: accountOverlay((m) => m.TemplateEditorOverlay),
  settings: SettingsOverlay,
};

/** Fetches the overlays' code ahead of their first opening. */
export function preloadOverlays(): void {
  void loadAccount().catch(() => {});
  preloadSettingsOverlay();
}
