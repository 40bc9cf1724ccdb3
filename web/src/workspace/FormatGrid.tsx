import type { ComponentType } from 'react';
import {
  CheckIcon,
  ExcelFileIcon,
  ImageFileIcon,
  MarkdownFileIcon,
  OfficialAccountIcon,
  PdfFileIcon,
  WordFileIcon,
} from '../frame';
import type { IconProps } from '../frame';
import type { FormatKey } from '../platform';
import type { ConvertStatus } from '../conversion';
import type { CopyState } from './useRichCopy';

export const formatButtons: readonly { key: FormatKey; label: string; Icon: ComponentType<IconProps>; primary: boolean }[] = [
  { key: 'word', label: 'Word', Icon: WordFileIcon, primary: true },
  { key: 'pdf', label: 'PDF', Icon: PdfFileIcon, primary: false },
  { key: 'image', label: '图片', Icon: ImageFileIcon, primary: false },
  { key: 'excel', label: 'Excel', Icon: ExcelFileIcon, primary: false },
  { key: 'md', label: 'MD', Icon: MarkdownFileIcon, primary: false },
];

const COPY_LABELS: Record<CopyState, string> = { idle: '公众号', copied: '已复制', error: '复制失败' };

export interface FormatGridProps {
  status: ConvertStatus;
  activeFormat: FormatKey | null;
  disabled: boolean;
  onFormat: (format: FormatKey) => void;
  copyState: CopyState;
  copyDisabled: boolean;
  onCopy: () => void;
}

/** The five format buttons, two per row, and the rich-copy button after them. */
export function FormatGrid({ status, activeFormat, disabled, onFormat, copyState, copyDisabled, onCopy }: FormatGridProps) {
  return (
    <div className="format-grid">
      {formatButtons.map(({ key, label, Icon, primary }) => {
        const mine = key === activeFormat;
        const loading = mine && status === 'loading';
        const done = mine && status === 'success';
        const cls = ['format-btn', primary ? 'format-btn--primary' : '', loading ? 'format-btn--loading' : '', done ? 'format-btn--done' : '']
          .filter(Boolean)
          .join(' ');
        return (
          <button key={key} type="button" className={cls} disabled={disabled} onClick={() => onFormat(key)}>
            {done ? <CheckIcon size={18} /> : <Icon size={18} />}
            <span className="format-btn__label">{loading ? '转换中' : done ? '完成' : label}</span>
          </button>
        );
      })}
      <button
        type="button"
        className={`format-btn format-btn--copy${copyState === 'copied' ? ' format-btn--copied' : ''}`}
        title="复制到公众号"
        disabled={copyDisabled}
        onClick={onCopy}
      >
        {copyState === 'copied' ? <CheckIcon size={18} /> : <OfficialAccountIcon size={18} />}
        <span className="format-btn__label">{COPY_LABELS[copyState]}</span>
      </button>
    </div>
  );
}
