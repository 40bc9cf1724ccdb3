import type { MouseEvent, ReactNode } from 'react';
import { isMacPlatform } from '../lib';
import { CloseIcon, MaximizeIcon, MinimizeIcon } from './icons';
import { useWindowControls } from './useWindowControls';
import './header.css';

interface Props {
  title: string;
  /** Called by the close control instead of hiding the window. */
  onClose?: () => void;
  /** Shown at the right end of the bar, before the window controls. */
  actions?: ReactNode;
}

// Decided once per page: the platform does not change under a running window.
const mac = isMacPlatform();

// Presses on these never move or maximise the window.
const controlGroups = '.win-header__actions, .win-header__traffic';

function onControl(e: MouseEvent): boolean {
  return e.target instanceof Element && e.target.closest(controlGroups) !== null;
}

/** The window's own title bar: moves, minimises, maximises and closes it. */
export function WindowHeader({ title, onClose, actions }: Props) {
  const controls = useWindowControls();
  const close = () => (onClose ? onClose() : controls.hide());

  const onMouseDown = (e: MouseEvent) => {
    // Only the first press of a sequence drags, so a double-click can maximise.
    if (e.button !== 0 || e.detail > 1 || onControl(e)) return;
    controls.startDragging();
  };
  const onDoubleClick = (e: MouseEvent) => {
    if (!onControl(e)) controls.toggleMaximize();
  };

  return (
    <header
      className={`win-header win-header--${mac ? 'mac' : 'win'}`}
      data-drag-region=""
      onMouseDown={onMouseDown}
      onDoubleClick={onDoubleClick}
    >
      {mac && (
        <div className="win-header__traffic">
          <button type="button" className="tl tl--close" aria-label="关闭" onClick={close} />
          <button type="button" className="tl tl--min" aria-label="最小化" onClick={controls.minimize} />
          <button type="button" className="tl tl--max" aria-label="最大化" onClick={controls.toggleMaximize} />
        </div>
      )}
      <div className="win-header__title">{title}</div>
      <div className="win-header__actions">
        {actions}
        {!mac && (
          <div className="win-header__caption">
            <button type="button" className="win-header__ctl" aria-label="最小化" onClick={controls.minimize}>
              <MinimizeIcon size={16} />
            </button>
            <button type="button" className="win-header__ctl" aria-label="最大化" onClick={controls.toggleMaximize}>
              <MaximizeIcon size={14} />
            </button>
            <button
              type="button"
              className="win-header__ctl win-header__ctl--close"
              aria-label="关闭"
              onClick={close}
            >
              <CloseIcon size={16} />
            </button>
          </div>
        )}
      </div>
    </header>
  );
}
