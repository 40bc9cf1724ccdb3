// The workspace's own modules, bundled as they are for the end-to-end tests
// to load into the real web view, so the tests drive the page's own roads
// (the main panel view that calls them from its UI is not built yet).
import { findPlatformByHost, refreshSharePlatforms } from '../../../web/src/clipboard/sharePlatforms';
import { extractShareLink } from '../../../web/src/clipboard/detection';
import { downloadAndSave, outputFileName, postConvert } from '../../../web/src/conversion/convert';
import {
  availableModes,
  buildConversationMarkdown,
  extractUrl,
  normalizeSegments,
  platformDisplayName,
} from '../../../web/src/clipboard/linkParse';
import type { FormatKey } from '../../../web/src/platform';

/** One conversion as the conversion hook runs it; answers the saved file or the failing step. */
async function convertOnce(format: FormatKey, folder: string | null | undefined) {
  const response = await postConvert({ answer: '# 标题\n- 一项', format, templateId: null }, 'e2e-token', () => {});
  const answer = (await response.json()) as { data?: { url?: string } };
  const url = answer.data?.url;
  if (!url) return { ok: false, step: 'request', answer };
  try {
    const saved = folder === undefined ? await downloadAndSave(url, format) : await downloadAndSave(url, format, folder);
    return { ok: true, url, saved };
  } catch (error) {
    return { ok: false, step: 'download', url, error: String(error) };
  }
}

/** A share link parsed as the link-parse hook does it, with the text of every offered answer mode. */
async function parseLink(link: string) {
  const outcome = await extractUrl(link, '', () => {});
  if (!outcome.ok) return outcome;
  const segments = normalizeSegments(outcome.data.segments);
  const name = platformDisplayName(outcome.data.platform);
  const modes = availableModes(segments);
  return { ok: true, modes, texts: modes.map((mode) => buildConversationMarkdown(segments, mode, name)) };
}

(window as unknown as { __norvuWorkspace: unknown }).__norvuWorkspace = {
  parseLink,
  refreshSharePlatforms,
  findPlatformByHost,
  extractShareLink,
  outputFileName,
  convertOnce,
};
