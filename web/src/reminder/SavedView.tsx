import { shortenFileName } from '../lib';

interface SavedViewProps {
  fileName: string;
  onOpenFile: () => void;
  onOpenFolder: () => void;
}

/** The quick area once the document is saved: its name, and opening it or its folder. */
export function SavedView({ fileName, onOpenFile, onOpenFolder }: SavedViewProps) {
  return (
    <div className="float-notify__quick float-notify__result">
      <div className="float-notify__message float-notify__message--saved" title={fileName}>
        已保存：{shortenFileName(fileName)}
      </div>
      <div className="float-notify__result-actions">
        <button type="button" className="float-notify__result-button" onClick={onOpenFile}>
          打开文件
        </button>
        <button type="button" className="float-notify__result-button" onClick={onOpenFolder}>
          打开所在文件夹
        </button>
      </div>
    </div>
  );
}
