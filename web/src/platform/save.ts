import type { SavedFile } from './contract';
import { takeUnreadBody } from './http';
import type { HttpResponse } from './http';
import { invoke, invokeRaw } from './ipc';

/**
 * Saves the body of a downloaded response with `save_downloaded_file` (same
 * name and folder rules, same answer). A body nobody has read yet is written
 * natively as it arrives, without coming into the page; one already read goes
 * as its bytes. Rejects as the command does, and when the download was cut
 * short or answered an HTTP error.
 */
export async function saveResponseBody(
  response: HttpResponse,
  fileName: string,
  downloadDir: string | null,
): Promise<SavedFile> {
  const rid = takeUnreadBody(response);
  if (rid === null) return invoke('save_downloaded_file', { fileName, bytes: await response.bytes(), downloadDir });
  return invokeRaw<SavedFile>('save_downloaded_file', { fileName, bytes: { fetchedBody: rid }, downloadDir });
}
