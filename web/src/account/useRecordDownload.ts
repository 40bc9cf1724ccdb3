import { useEffect, useRef, useState } from 'react';
import type { ConvertRecord } from '../api';
import { openPath } from '../platform';
import { downloadAndSave } from '../conversion';
import { recordFormat } from './recordFormat';

export type DownloadNotice =
  | { kind: 'downloading' }
  | { kind: 'success'; fileName: string; path: string }
  | { kind: 'error' };

const SUCCESS_SHOWN_MS = 10_000;

/** Downloads a past export again into the download folder, with the notice above the list. */
export function useRecordDownload() {
  const [notice, setNotice] = useState<DownloadNotice | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancelTimer, []);

  const download = async (record: ConvertRecord) => {
    if (!record.remote_file_name) return;
    cancelTimer();
    setNotice({ kind: 'downloading' });
    try {
      const saved = await downloadAndSave(record.remote_file_name, recordFormat(record));
      setNotice({ kind: 'success', fileName: saved.fileName, path: saved.path });
      timer.current = setTimeout(() => {
        timer.current = null;
        setNotice(null);
      }, SUCCESS_SHOWN_MS);
    } catch {
      setNotice({ kind: 'error' });
    }
  };

  // A file that cannot be opened says nothing: the notice already named it.
  const openFile = (path: string) => void openPath(path);

  return { notice, download, openFile };
}
