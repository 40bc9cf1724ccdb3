import {
  AccountOverlay,
  InviteOverlay,
  LoginOverlay,
  PurchaseOverlay,
  QuotaOverlay,
  TemplateEditorOverlay,
} from '../account';
import { SettingsOverlay } from '../settings';
import type { OverlayTable } from './overlayTypes';

/** The main panel's overlays, by name. */
export const overlays: OverlayTable = {
  login: LoginOverlay,
  account: AccountOverlay,
  purchase: PurchaseOverlay,
  quota: QuotaOverlay,
  invite: InviteOverlay,
  templateEditor: TemplateEditorOverlay,
  settings: SettingsOverlay,
};
