import { CloseIcon } from '../frame';
import type { SavedFile } from '../platform';

export interface ResultCardProps {
  result: SavedFile;
  onClose: () => void;
  onOpen: (path: string) => void;
  onReveal: (path: string) => void;
}

/** The saved file: its full name, and buttons to open it or show it in its folder. */
export function ResultCard({ result, onClose, onOpen, onReveal }: ResultCardProps) {
  return (
    <div className="result-card">
      <button type="button" className="result-card__close" aria-label="关闭结果" onClick={onClose}>
        <CloseIcon size={13} />
      </button>
      <span className="result-card__label">已保存</span>
      <span className="result-card__name" title={result.fileName}>
        {result.fileName}
      </span>
      <button type="button" className="result-card__btn" onClick={() => onOpen(result.path)}>
        打开文件
      </button>
      <button type="button" className="result-card__btn" onClick={() => onReveal(result.path)}>
        打开所在文件夹
      </button>
    </div>
  );
}
