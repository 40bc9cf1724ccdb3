import type { FormatKey } from '../platform';
import { formatOptions } from '../settings';

interface QuickOptionsViewProps {
  format: FormatKey;
  folderText: string;
  busy: boolean;
  errorText: string | null;
  onFormatChange: (value: string) => void;
  onPickFolder: () => void;
}

/** The quick area before a save: the format, the folder, and the cycle's error. */
export function QuickOptionsView({ format, folderText, busy, errorText, onFormatChange, onPickFolder }: QuickOptionsViewProps) {
  return (
    <div className="float-notify__quick">
      <label className="float-notify__field">
        <span className="float-notify__label">转换为</span>
        <select
          className="float-notify__select"
          aria-label="转换格式"
          value={format}
          disabled={busy}
          onChange={(e) => onFormatChange(e.target.value)}
        >
          {formatOptions.map((o) => (
            <option key={o.key} value={o.key}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      <div className="float-notify__field">
        <span className="float-notify__label">保存到</span>
        <button type="button" className="float-notify__folder" title={folderText} disabled={busy} onClick={onPickFolder}>
          {folderText}
        </button>
      </div>
      {errorText && (
        <div className="float-notify__message float-notify__message--error" title={errorText}>
          {errorText}
        </div>
      )}
    </div>
  );
}
