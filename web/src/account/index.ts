// Public surface of this feature; other features import only from here.
export { LoginOverlay } from './LoginOverlay';
export { PurchaseOverlay } from './PurchaseOverlay';
export { QuotaOverlay } from './QuotaOverlay';
export { InviteOverlay } from './InviteOverlay';
export { TemplateEditorOverlay } from './TemplateEditorOverlay';
export { AccountOverlay } from './AccountOverlay';
export type { AccountTab } from './AccountOverlay';
export { accountApi } from './accountApi';
export { fetchLoginToken } from './fetchLoginToken';
export type { EmbeddedPageMessage } from './embeddedMessage';
export { accountOverlays } from './accountOverlays';
