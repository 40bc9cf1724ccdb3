// Public surface of this feature; other features import only from here.
import { createContext, createElement, useContext, useMemo, useState } from 'react';
import type { ComponentType, ReactNode, SVGProps } from 'react';

export type OverlayName = 'none' | 'login' | 'account' | 'purchase' | 'quota' | 'invite' | 'templateEditor' | 'settings';
export type OverlayTable = Partial<Record<Exclude<OverlayName, 'none'>, ComponentType>>;

export interface OverlayContextValue {
  overlay: OverlayName;
  openData: unknown;
  open: (name: OverlayName, data?: unknown) => void;
  close: () => void;
}

export const OverlayContext = createContext<OverlayContextValue | null>(null);

export function useOverlay(): OverlayContextValue {
  const value = useContext(OverlayContext);
  if (!value) throw new Error('useOverlay 必须在 OverlayProvider 内使用');
  return value;
}

export function OverlayProvider({ overlays, children }: { overlays: OverlayTable; children: ReactNode }) {
  const [state, setState] = useState<{ overlay: OverlayName; openData: unknown }>({ overlay: 'none', openData: undefined });
  const value = useMemo<OverlayContextValue>(
    () => ({
      ...state,
      open: (overlay, openData) => setState({ overlay, openData }),
      close: () => setState((s) => ({ ...s, overlay: 'none' })),
    }),
    [state],
  );
  const Open = state.overlay === 'none' ? undefined : overlays[state.overlay];
  return createElement(OverlayContext.Provider, { value }, children, Open ? createElement(Open) : null);
}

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
export const CloseIcon = icon;
export const PlusIcon = icon;
export const EditIcon = icon;
export const TrashIcon = icon;
export const DefaultTemplateIcon = icon;
export const CheckIcon = icon;
export const ChevronDownIcon = icon;
export const FolderIcon = icon;
export const SettingsIcon = icon;
export const DownloadIcon = icon;
export const UserIcon = icon;
export const LinkIcon = icon;
export const WordFileIcon = icon;
export const PdfFileIcon = icon;
export const ImageFileIcon = icon;
export const ExcelFileIcon = icon;
export const MarkdownFileIcon = icon;
export const OfficialAccountIcon = icon;
