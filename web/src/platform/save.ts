import type { SavedFile } from './contract';
import { takeUnreadBody } from './http';
import type { HttpResponse } from './http';
import { invoke, invokeService } from './ipc';

/**
 * Saves the body of a downloaded response under the name and folder rules of
 * `save_downloaded_file`, with its answer. A body nobody has read yet is
 * written natively as it arrives (`http.fetch_save_body`), without coming into
 * the page; one already read goes as its bytes. Rejects as the command does,
 * and when the download was cut short or answered an HTTP error.
 */
export async function saveResponseBody(
  response: HttpResponse,
  fileName: string,
  downloadDir: string | null,
): Promise<SavedFile> {
  const rid = takeUnreadBody(response);
  if (rid === null) return invoke('save_downloaded_file', { fileName, bytes: await response.bytes(), downloadDir });
  return invokeService('http.fetch_save_body', { fileName, rid, downloadDir });
}
