// Public surface of this feature; other features import only from here.
import { createElement } from 'react';
import type { ReactNode, SVGProps } from 'react';
export * from './overlayStub';

export function WindowHeader({ title, onClose, actions }: { title: string; onClose?: () => void; actions?: ReactNode }) {
  return createElement(
    'header',
    { className: 'win-header win-header--win' },
    createElement('div', { className: 'win-header__title' }, title),
    createElement(
      'div',
      { className: 'win-header__actions' },
      actions,
      createElement('button', { type: 'button', className: 'win-header__ctl', 'aria-label': '关闭', onClick: onClose }),
    ),
  );
}

export function EditContextMenu() {
  return null;
}

export interface IconProps extends SVGProps<SVGSVGElement> {
  size?: number;
}
const icon = ({ size = 18, ...rest }: IconProps) =>
  createElement('svg', { width: size, height: size, viewBox: '0 0 24 24', 'aria-hidden': true, ...rest });
export const CheckIcon = icon;
export const ChevronDownIcon = icon;
export const FolderIcon = icon;
export const SettingsIcon = icon;
export const LinkIcon = icon;
export const OfficialAccountIcon = icon;
export type OverlayTable = Partial<Record<Exclude<import('./overlayStub').OverlayName, 'none'>, import('react').ComponentType>>;
