// The conversion workspace's endpoints: share-link parsing, the five
// conversions, the produced files on the two file hosts, templates and the
// share-platform list. Switches (POST /__control/set):
//   parse            'ok' | 'emptyMarkdown' | 'missingMarkdown' | 'malformedSegments' | 'failure'
//                    | 'status500' | 'malformedJson' | 'badEnvelope'
//   parseDelayMs     delay before the parse answer
//   convert          'ok' | 'quota' | 'failure' | 'noUrl' | 'status500' | 'malformedJson' | 'badEnvelope'
//                    | 'stallMidway' (half of the answer, then nothing until the client gives up)
//   convertDelayMs   delay before the conversion answer
//   fileHost         host of the produced file's URL; one outside the scope (example.com) is refused natively
//   fileSize         bytes of the produced file (patternBytes), 0 and 50 MB included; null: 4096 + format index
//   fileName         last path piece of the produced file's URL (raw, already escaped); null: 报告.<ext>
//   fileStatus       status of the produced file's host
//   fileCut          bytes of the produced file sent before the connection drops; null: all of them
//   fileDelayMs      delay before the produced file's answer
//   sharePlatforms   'builtIn' (no extra hosts) | 'extra' (adds share.example-ai.cn) | 'invalid' | 'failure'
//   templates        'ok' | 'failure'
//   userTemplates / officialTemplates   the lists; a deletion removes from userTemplates until the next reset
import { patternBytes } from '../pattern.mjs';
import { envelope, sendJson } from '../standin.mjs';

const FILE_HOSTS = ['files.norvu.cn', 'oss.norvu.cn'];
const EXTENSIONS = { word: 'docx', pdf: 'pdf', excel: 'xlsx', image: 'png', md: 'md' };
const FORMATS = Object.keys(EXTENSIONS);

/** The bytes the stand-in serves for a produced file of `size` bytes (tests compare against them). */
export function producedBytes(size) {
  return patternBytes(size);
}

/** The size of a produced file when the `fileSize` switch is null. */
export function defaultFileSize(format) {
  return 4096 + FORMATS.indexOf(format);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const conversation = {
  markdown: '### 我：\n\n什么是 Markdown？\n\n### DeepSeek：\n\n一种轻量标记语言。',
  platform: 'deepseek',
  segments: [
    { type: 'user', content: '什么是 Markdown？' },
    { type: 'cot', content: '用户想知道定义。' },
    { type: 'assistant', content: '一种**轻量**标记语言。' },
    { type: 'user', content: '举个例子' },
    { type: 'assistant', content: '# 标题\n- 列表' },
  ],
};

function sendMode(res, mode, ok, failureMessage) {
  switch (mode) {
    case 'status500':
      return sendJson(res, 500, '<html><body>Internal Server Error</body></html>', { 'content-type': 'text/html' });
    case 'malformedJson':
      return sendJson(res, 200, '{"success": true, "data": {');
    case 'badEnvelope':
      return sendJson(res, 200, [1, 2, 3]);
    case 'stallMidway': {
      const bytes = Buffer.from(JSON.stringify(ok));
      res.writeHead(200, { 'content-type': 'application/json; charset=utf-8', 'content-length': bytes.length });
      return res.write(bytes.subarray(0, bytes.length >> 1));
    }
    case 'failure':
      return sendJson(res, 200, envelope(null, { success: false, code: 1, message: failureMessage }));
    default:
      return sendJson(res, 200, ok);
  }
}

export default function register(app) {
  app.defineSwitches({
    parse: 'ok',
    parseDelayMs: 0,
    convert: 'ok',
    convertDelayMs: 0,
    fileHost: FILE_HOSTS[0],
    fileSize: null,
    fileName: null,
    fileStatus: 200,
    fileCut: null,
    fileDelayMs: 0,
    sharePlatforms: 'builtIn',
    templates: 'ok',
    userTemplates: [{ id: 11, title: '周报' }, { id: 12, title: 'abc' }],
    officialTemplates: [{ id: 'o1', name: '公文' }, { id: 'o2', name: '论文' }],
  });
  const s = () => app.switches;

  app.route('POST', null, '/v11/extract-url', async ({ res, json }) => {
    await sleep(s().parseDelayMs);
    const mode = s().parse;
    const data = { ...conversation, url: json?.url ?? null };
    if (mode === 'emptyMarkdown') data.markdown = '';
    if (mode === 'missingMarkdown') delete data.markdown;
    if (mode === 'malformedSegments') data.segments = [{ type: 'user', content: 5 }, 'x', null, { content: '仅回答' }];
    if (mode === 'emptyMarkdown' || mode === 'missingMarkdown') {
      return sendJson(res, 200, envelope(data, { success: true, message: '内容为空' }));
    }
    return sendMode(res, mode, envelope(data), '链接已失效');
  });

  for (const format of FORMATS) {
    app.route('POST', null, `/v11/convert-to-${format}`, async ({ res }) => {
      await sleep(s().convertDelayMs);
      const mode = s().convert;
      if (mode === 'quota') return sendJson(res, 200, envelope(null, { success: false, code: 4003, message: '转换额度已用完' }));
      if (mode === 'noUrl') return sendJson(res, 200, envelope({}, { success: true, message: '文件生成中断' }));
      const size = s().fileSize ?? defaultFileSize(format);
      const name = s().fileName ?? encodeURIComponent(`报告.${EXTENSIONS[format]}`);
      const url = `https://${s().fileHost}/produced/${format}/${name}?size=${size}`;
      return sendMode(res, mode, envelope({ url }), '内容无法转换');
    });
  }

  for (const host of FILE_HOSTS) {
    app.route('GET', host, /^\/produced\//, async ({ res, url }) => {
      await sleep(s().fileDelayMs);
      if (s().fileStatus < 200 || s().fileStatus > 299) {
        res.writeHead(s().fileStatus, { 'content-type': 'text/plain' });
        return res.end('file unavailable');
      }
      const size = Number(url.searchParams.get('size') ?? 0);
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': size });
      if (s().fileCut === null) return res.end(producedBytes(size));
      res.write(producedBytes(size).subarray(0, s().fileCut), () => res.socket.destroy());
    });
  }

  app.route('GET', null, '/v11/get-word-templates', ({ res }) => {
    if (s().templates !== 'ok') return sendJson(res, 200, envelope(null, { success: false, message: '加载失败' }));
    sendJson(res, 200, envelope({ userTemplates: s().userTemplates, officialTemplates: s().officialTemplates }));
  });

  app.route('POST', null, '/v11/delete-word-template', ({ res, json }) => {
    const before = s().userTemplates.length;
    s().userTemplates = s().userTemplates.filter((t) => t.id !== json?.template_id);
    const deleted = s().userTemplates.length < before;
    sendJson(res, 200, envelope(null, { success: deleted, message: deleted ? 'ok' : '模板不存在' }));
  });

  app.route('GET', null, '/v11/public/share-platforms', ({ res }) => {
    const mode = s().sharePlatforms;
    if (mode === 'failure') return sendMode(res, 'status500');
    if (mode === 'invalid') return sendJson(res, 200, envelope({ platforms: [{ host: 'share.example-ai.cn' }] }));
    const platforms = [{ host: 'chat.deepseek.com', platform: 'deepseek', name: 'DeepSeek' }];
    if (mode === 'extra') platforms.push({ host: 'share.example-ai.cn', platform: 'exampleai', name: '示例AI' });
    sendJson(res, 200, envelope({ platforms }));
  });
}
