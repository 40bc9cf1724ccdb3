import { ChevronDownIcon, CloseIcon } from '../frame';

interface CompactViewProps {
  headline: string;
  /** The seconds left, while the countdown runs; null once taken over. */
  secondsLeft: number | null;
  buttonText: string;
  convertDisabled: boolean;
  isExpanded: boolean;
  onConvert: () => void;
  onToggleExpanded: () => void;
  onClose: () => void;
}

/** The card's always-shown row: what was detected, the countdown, convert, expand and close. */
export function CompactView(props: CompactViewProps) {
  const { headline, secondsLeft, buttonText, convertDisabled, isExpanded } = props;
  return (
    <div className="float-notify__main">
      <div className="float-notify__drag" title="拖动调整检测提醒位置" aria-label="拖动调整检测提醒位置">
        <span className="float-notify__dot" aria-hidden="true" />
        <span className="float-notify__title">{headline}</span>
        {secondsLeft !== null && <span className="float-notify__countdown">{secondsLeft}s</span>}
      </div>
      <div className="float-notify__controls">
        <div className="float-notify__split">
          <button type="button" className="float-notify__convert" disabled={convertDisabled} onClick={props.onConvert}>
            {buttonText}
          </button>
          <button
            type="button"
            className={`float-notify__expand${isExpanded ? ' float-notify__expand--open' : ''}`}
            aria-label={isExpanded ? '收起快捷转换选项' : '展开快捷转换选项'}
            aria-expanded={isExpanded}
            onClick={props.onToggleExpanded}
          >
            <ChevronDownIcon size={13} />
          </button>
        </div>
        <button type="button" className="float-notify__close" aria-label="关闭" onClick={props.onClose}>
          <CloseIcon size={15} />
        </button>
      </div>
    </div>
  );
}
