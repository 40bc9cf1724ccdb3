// The page's conversion road as the conversion hook runs it (request,
// download through the HTTP service, save as bytes), bundled on its own for
// the benchmark to load into the real web view.
import { downloadAndSave, postConvert } from '../../web/src/conversion/convert';
import type { FormatKey } from '../../web/src/platform';

async function convertOnce(format: FormatKey, folder: string) {
  const response = await postConvert({ answer: '# 基准\n- 一项', format, templateId: null }, 'bench-token', () => {});
  const answer = (await response.json()) as { data?: { url?: string } };
  const url = answer.data?.url;
  if (!url) throw new Error(`no file URL in ${JSON.stringify(answer)}`);
  return downloadAndSave(url, format, folder);
}

(window as unknown as { __norvuConvert: unknown }).__norvuConvert = { convertOnce };
