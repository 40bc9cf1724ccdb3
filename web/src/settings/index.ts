// stub: stands in for the settings feature until it lands.
import type { FormatKey } from '../platform';

export interface StoredSettings {
  clipboardListening: boolean;
  floatNotify: boolean;
  autostart: boolean;
  minimizeToTray: boolean;
  showQuickOptions: boolean;
  downloadDir: string | null;
  quickFormat: FormatKey;
  shortcuts: Record<FormatKey, string>;
}

export const formatOptions: { key: FormatKey; label: string }[] = [
  { key: 'word', label: 'Word' },
  { key: 'pdf', label: 'PDF' },
  { key: 'image', label: '图片' },
  { key: 'excel', label: 'Excel' },
  { key: 'md', label: 'Markdown' },
];

export function useSettings(): {
  settings: StoredSettings;
  defaultDownloadDir: string | null;
  loading: boolean;
  setQuickFormat: (format: FormatKey) => Promise<void>;
  setDownloadDir: (dir: string | null) => Promise<void>;
} {
  throw new Error('stub');
}
