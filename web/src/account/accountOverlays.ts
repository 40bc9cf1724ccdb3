import { AccountOverlay } from './AccountOverlay';
import { InviteOverlay } from './InviteOverlay';
import { LoginOverlay } from './LoginOverlay';
import { PurchaseOverlay } from './PurchaseOverlay';
import { QuotaOverlay } from './QuotaOverlay';
import { TemplateEditorOverlay } from './TemplateEditorOverlay';

/** This feature's entries of the main panel's overlay table. */
export const accountOverlays = {
  login: LoginOverlay,
  account: AccountOverlay,
  purchase: PurchaseOverlay,
  quota: QuotaOverlay,
  invite: InviteOverlay,
  templateEditor: TemplateEditorOverlay,
} as const;
