import { lazy, type ComponentType } from 'react';
import { SettingsOverlay } from '../settings';
import type { OverlayTable } from '../frame';

// The account overlays are needed only once one is opened: their code (and
// the embedded pages' behind them) is a chunk of its own, fetched on the
// first opening, so a panel never opened holds none of it. A chunk that
// cannot be loaded leaves its overlay empty.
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
