// Public surface of this feature; other features import only from here.
// Stand-ins until the sign-in and account overlays land.
import { createElement } from 'react';
import { OverlayCard, useOverlay } from '../frame';

function standIn(hideClose: boolean) {
  return function Overlay() {
    const { close } = useOverlay();
    return createElement(OverlayCard, { onClose: close, hideClose }, createElement('div', { className: 'overlay-loading' }, '加载中…'));
  };
}

export const LoginOverlay = standIn(true);
export const AccountOverlay = standIn(false);
export const PurchaseOverlay = standIn(true);
export const QuotaOverlay = standIn(true);
export const InviteOverlay = standIn(true);
export const TemplateEditorOverlay = standIn(true);
