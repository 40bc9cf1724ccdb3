import type { ComponentType } from 'react';
import type { ConvertRecord } from '../api';
import { DownloadIcon, ExcelFileIcon, ImageFileIcon, MarkdownFileIcon, PdfFileIcon, WordFileIcon } from '../frame';
import type { FormatKey } from '../platform';
import { recordFormat } from './recordFormat';
import type { AccountList } from './useAccountList';
import type { useRecordDownload } from './useRecordDownload';

const FILE_ICONS: Record<FormatKey, ComponentType<{ size?: number }>> = {
  word: WordFileIcon,
  pdf: PdfFileIcon,
  excel: ExcelFileIcon,
  image: ImageFileIcon,
  md: MarkdownFileIcon,
};

interface Props {
  records: AccountList<ConvertRecord>;
  downloads: ReturnType<typeof useRecordDownload>;
}

/** Past exports, each downloadable again. */
export function RecordsTab({ records, downloads }: Props) {
  if (records.loading) return <div className="account-empty">加载中…</div>;
  // Not loading and nothing came: signed out before the list could be asked for.
  const items = records.items ?? [];
  const { notice } = downloads;
  return (
    <div className="account-records">
      {notice?.kind === 'downloading' && <div className="account-notice">正在下载…</div>}
      {notice?.kind === 'error' && <div className="account-notice account-notice--error">下载失败，请稍后重试</div>}
      {notice?.kind === 'success' && (
        <div className="account-notice account-notice--success">
          <span className="account-notice__text">下载成功：{notice.fileName}</span>
          <button type="button" className="account-link" onClick={() => downloads.openFile(notice.path)}>
            打开文件
          </button>
        </div>
      )}
      {items.length === 0 ? (
        <div className="account-empty">暂无导出记录</div>
      ) : (
        items.map((record) => {
          const Icon = FILE_ICONS[recordFormat(record)];
          return (
            <div className="account-record" key={record.id} data-format={recordFormat(record)}>
              <Icon size={20} />
              <div className="account-record__main">
                <div className="account-record__title">{record.display_name || '导出文件'}</div>
                <div className="account-record__meta">
                  {record.channel && <span className="account-record__tag">{record.channel}</span>}
                  {record.convert_time && <span>{record.convert_time}</span>}
                </div>
              </div>
              {record.remote_file_name && (
                <button type="button" className="account-btn" onClick={() => void downloads.download(record)}>
                  <DownloadIcon size={14} />
                  下载
                </button>
              )}
            </div>
          );
        })
      )}
    </div>
  );
}
