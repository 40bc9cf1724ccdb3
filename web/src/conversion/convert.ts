import { apiFetch, paths } from '../api';
import type { ConvertRequestBody } from '../api';
import { fetch, saveResponseBody } from '../platform';
import { loadDownloadDir } from '../settings';
import type { FormatKey, SavedFile } from '../platform';

export const FORMAT_EXTENSIONS: Readonly<Record<FormatKey, string>> = {
  word: 'docx',
  pdf: 'pdf',
  excel: 'xlsx',
  image: 'png',
  md: 'md',
};

export const FALLBACK_NAME_PREFIX = 'NV畅格-';

export interface ConvertRequest {
  answer: string;
  format: FormatKey;
  templateId: string | number | null;
  /** null: the native default folder; absent: the folder in the settings when saving. */
  downloadDir?: string | null;
}

/** The body keys in the server's order; no `templateId` for the default template. */
export function convertRequestBody(request: Pick<ConvertRequest, 'answer' | 'templateId'>): ConvertRequestBody {
  const body: ConvertRequestBody = { answer: request.answer, channel: 'desktop' };
  if (request.templateId !== null && request.templateId !== undefined) body.templateId = request.templateId;
  return body;
}

export function postConvert(request: ConvertRequest, token: string, onUnauthorized: () => void) {
  return apiFetch(
    paths.convert[request.format],
    { method: 'POST', body: JSON.stringify(convertRequestBody(request)) },
    token,
    onUnauthorized,
  );
}

const FORBIDDEN = /[\\/:*?"<>|]/g;
// Left after white space became blanks: NUL and the other control characters.
const CONTROL = /[\u0000-\u001f\u007f]/g; // eslint-disable-line no-control-regex

/** The file name proposed to the native save: the URL's last path piece, cleaned, else a dated fallback. */
export function outputFileName(url: string, format: FormatKey): string {
  const fallback = () => `${FALLBACK_NAME_PREFIX}${Date.now()}.${FORMAT_EXTENSIONS[format]}`;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return fallback();
  }
  const pieces = parsed.pathname.split('/').filter((p) => p !== '');
  const last = pieces[pieces.length - 1];
  if (last === undefined || last === '.' || last === '..') return fallback();
  let name: string;
  try {
    name = decodeURIComponent(last);
  } catch {
    name = last;
  }
  name = name.replace(FORBIDDEN, '-').replace(/\s+/g, ' ').replace(CONTROL, '-').trim();
  return name.includes('.') ? name : fallback();
}

/** The text that names the save folder. */
export function dirLabel(chosen: string | null | undefined, nativeDefault: string | null | undefined): string {
  if (chosen) return chosen;
  if (nativeDefault) return nativeDefault;
  return '默认下载目录';
}

async function storedDownloadDir(): Promise<string | null> {
  try {
    return await loadDownloadDir();
  } catch {
    return null;
  }
}

/**
 * Downloads a produced file through the native HTTP service (only the
 * permitted hosts answer) and saves it under a free name. Without a folder
 * argument the folder stored in the settings is used; null means the native
 * default folder. Rejects when the download or the save fails.
 */
export async function downloadAndSave(url: string, format: FormatKey, downloadDir?: string | null): Promise<SavedFile> {
  const response = await fetch(url, { method: 'GET' });
  if (!response.ok) throw new Error(`download failed with status ${response.status}`);
  const fileName = outputFileName(url, format);
  const folder = downloadDir === undefined ? await storedDownloadDir() : downloadDir;
  // The body goes from the download to the file natively.
  return saveResponseBody(response, fileName, folder);
}
