// Minimal stand-in until the overlay system and icons land.
import { createContext, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import type { ComponentType, ReactNode, SVGProps } from 'react';
import './overlayStub.css';

export type OverlayName = 'none' | 'login' | 'account' | 'purchase' | 'quota' | 'invite' | 'templateEditor' | 'settings';

export interface OverlayContextValue {
  overlay: OverlayName;
  openData: unknown;
  open: (name: OverlayName, data?: unknown) => void;
  close: () => void;
}

export const OverlayContext = createContext<OverlayContextValue | null>(null);

export function OverlayProvider({
  overlays,
  children,
}: {
  overlays: Partial<Record<OverlayName, ComponentType>>;
  children?: ReactNode;
}) {
  const [overlay, setOverlay] = useState<OverlayName>('none');
  const [openData, setOpenData] = useState<unknown>(undefined);
  const open = useCallback((name: OverlayName, data?: unknown) => {
    setOpenData(data);
    setOverlay(name);
  }, []);
  const close = useCallback(() => setOverlay('none'), []);
  const value = useMemo(() => ({ overlay, openData, open, close }), [overlay, openData, open, close]);
  const Current = overlay === 'none' ? undefined : overlays[overlay];
  return (
    <OverlayContext.Provider value={value}>
      {children}
      {Current && <Current />}
    </OverlayContext.Provider>
  );
}

export function useOverlay(): OverlayContextValue {
  const value = useContext(OverlayContext);
  if (!value) throw new Error('useOverlay 必须在 OverlayProvider 内使用');
  return value;
}

export function OverlayCard({
  onClose,
  children,
  className,
  hideClose,
  width,
}: {
  onClose: () => void;
  children?: ReactNode;
  className?: string;
  hideClose?: boolean;
  width?: number;
}) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="overlay-backdrop" onMouseDown={onClose}>
      <div
        className={className ? `overlay-card ${className}` : 'overlay-card'}
        style={width !== undefined ? { width } : undefined}
        onMouseDown={(e) => e.stopPropagation()}
      >
        {!hideClose && (
          <button type="button" className="overlay-close" aria-label="关闭" onClick={onClose}>
            <CloseIcon size={18} />
          </button>
        )}
        {children}
      </div>
    </div>
  );
}

type IconProps = SVGProps<SVGSVGElement> & { size?: number };
const line = (d: string) =>
  function Icon({ size = 18, ...rest }: IconProps) {
    return (
      <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8}
        strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" {...rest}>
        <path d={d} />
      </svg>
    );
  };
const file = (colour: string) =>
  function Icon({ size = 18, ...rest }: IconProps) {
    return (
      <svg width={size} height={size} viewBox="0 0 1024 1024" aria-hidden="true" {...rest}>
        <path d="M192 64h448l192 192v704H192z" fill={colour} />
      </svg>
    );
  };

export const CloseIcon = line('M6 6l12 12M18 6L6 18');
export const UserIcon = line('M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 21a8 8 0 0 1 16 0');
export const OrdersIcon = line('M6 3h12v18l-3-2-3 2-3-2-3 2zM9 8h6M9 12h6');
export const RecordsIcon = line('M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 7v5l3 2');
export const EditIcon = line('M4 20h16M14 4l4 4-9 9H5v-4z');
export const ArrowRightIcon = line('M5 12h14M13 6l6 6-6 6');
export const DownloadIcon = line('M12 4v11M7 10l5 5 5-5M5 20h14');
export const WordFileIcon = file('#2A5699');
export const PdfFileIcon = file('#d33b2c');
export const ExcelFileIcon = file('#107C41');
export const ImageFileIcon = file('#7b1fa2');
export const MarkdownFileIcon = file('#20B2AA');
export const PlusIcon = line('M12 5v14M5 12h14');
export const TrashIcon = line('M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6');
export const DefaultTemplateIcon = line('M6 3h8l4 4v14H6zM14 3v4h4M9 12h6M9 16h6');
