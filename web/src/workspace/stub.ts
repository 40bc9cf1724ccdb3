// Minimal stand-in until the conversion workspace lands.
import { fetch, invoke, Store } from '../platform';
import type { FormatKey, SavedFile } from '../platform';

const ext: Record<FormatKey, string> = { word: 'docx', pdf: 'pdf', excel: 'xlsx', image: 'png', md: 'md' };

export async function downloadAndSave(url: string, format: FormatKey, downloadDir?: string | null): Promise<SavedFile> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`download failed: ${response.status}`);
  const bytes = await response.bytes();
  const last = new URL(url).pathname.split('/').filter(Boolean).pop() ?? '';
  const fileName = last.includes('.') ? decodeURIComponent(last) : `NV畅格-${Date.now()}.${ext[format]}`;
  let folder = downloadDir ?? null;
  if (downloadDir === undefined) {
    const stored = await Store.load('settings.json').then((s) => s.get<unknown>('downloadDir')).catch(() => null);
    folder = typeof stored === 'string' && stored.trim() !== '' ? stored : null;
  }
  return invoke('save_downloaded_file', { fileName, bytes, downloadDir: folder });
}

export function notifyTemplatesUpdated(): void {
  window.dispatchEvent(new Event('norvu:templates-updated'));
}
