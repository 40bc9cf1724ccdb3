import { useEffect, type CSSProperties, type ReactNode } from 'react';
import { CloseIcon } from './icons';
import './overlay.css';

interface Props {
  onClose: () => void;
  children?: ReactNode;
  /** Extra class of the card ("settings-modal", the embedded pages' size classes). */
  className?: string;
  /** Leaves out the card's close button (embedded pages carry their own). */
  hideClose?: boolean;
  /** A fixed card width in CSS pixels (never wider than the window allows). */
  width?: number;
}

/**
 * The modal card every overlay is drawn in. It never closes itself: Escape, a
 * press on the backdrop and the close button all ask `onClose`.
 */
export function OverlayCard({ onClose, children, className, hideClose = false, width }: Props) {
  useEffect(() => {
    // Controls that consume a key (the hotkey recorder) stop it before it gets here.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const style: CSSProperties | undefined = width === undefined ? undefined : { width };
  return (
    // Closes on the press, not the release: a drag that ends over the card still closes.
    <div className="overlay-backdrop" onMouseDown={onClose}>
      <div
        className={className ? `overlay-card ${className}` : 'overlay-card'}
        style={style}
        role="dialog"
        aria-modal="true"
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
