// The account endpoints: login token, name and avatar changes, orders and
// export records (with their files on the file host). A request counts as
// signed in as auth.mjs decides it (its `authToken`, not `authTokenExpired`);
// a name or avatar change lands in auth.mjs's `userProfile`, which
// get-user-info answers. Switches:
//   loginToken: 'ok' | 'refused' | 'error'   'refused': success false; 'error': HTTP 500
//   avatarUpload: 'ok' | 'refused'           'refused': success false with a message
import { envelope, sendJson } from '../standin.mjs';

export const ORDER_PAGES = [10, 2];
export const RECORD_PAGES = [20, 3];
const FORMATS = ['docx', 'pdf', 'xlsx', 'md', 'png'];

/** Bytes of the produced file of export record `id`: the test compares the saved file with these. */
export function recordFileBytes(id) {
  return Buffer.from(`NV e2e export record ${id}\n`.repeat(64 + id), 'utf8');
}

export const recordFileName = (id) => `export-${id}.${FORMATS[(id - 1) % FORMATS.length]}`;

function order(id) {
  return {
    id,
    order_number: `NV2026121600${String(id).padStart(4, '0')}`,
    description: id % 3 === 0 ? undefined : `会员 ${id} 个月`,
    type_text: id % 3 === 0 ? '额度包' : undefined,
    money: id * 12.5,
    order_time: `2026-12-${String(1 + (id % 28)).padStart(2, '0')} 10:00:00`,
    status_text: id % 2 === 0 ? undefined : '已支付',
  };
}

function record(id) {
  return {
    id,
    display_name: `导出文档 ${id}`,
    channel: id % 2 ? 'DeepSeek' : 'ChatGPT',
    convert_time: `2026-12-${String(1 + (id % 28)).padStart(2, '0')} 09:30:00`,
    convert_type: '',
    remote_file_name: `https://files.norvu.cn/records/${recordFileName(id)}`,
  };
}

// The one part of a multipart body named `name`: its file name, type and bytes.
function multipartPart(req, body, name) {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(req.headers['content-type'] ?? '');
  if (!boundary) return null;
  const marker = Buffer.from(`--${boundary[1] ?? boundary[2]}`);
  let at = body.indexOf(marker);
  while (at !== -1) {
    const next = body.indexOf(marker, at + marker.length);
    if (next === -1) break;
    const part = body.subarray(at + marker.length + 2, next - 2);
    const split = part.indexOf('\r\n\r\n');
    const head = part.subarray(0, split).toString('utf8');
    if (new RegExp(`name="${name}"`).test(head)) {
      return {
        fileName: /filename="([^"]*)"/.exec(head)?.[1] ?? null,
        type: /content-type:\s*([^\r\n]+)/i.exec(head)?.[1] ?? null,
        bytes: part.subarray(split + 4),
      };
    }
    at = next;
  }
  return null;
}

export default function register(app) {
  app.defineSwitches({ loginToken: 'ok', avatarUpload: 'ok' });
  // Uploaded pictures, kept for the run: a reset never reuses an address.
  const avatars = new Map();

  // Answers 401 and false unless the bearer is the access token the server accepts.
  const signedIn = (req, res) => {
    const s = app.switches;
    if (s.authTokenExpired || req.headers.authorization !== `Bearer ${s.authToken}`) {
      sendJson(res, 401, envelope(null, { success: false, code: 401, message: '登录已失效' }));
      return false;
    }
    return true;
  };

  app.route('POST', null, '/v11/get-login-token', ({ req, res, json }) => {
    if (!signedIn(req, res)) return;
    if (app.switches.loginToken === 'error') return sendJson(res, 500, envelope(null, { success: false }));
    if (app.switches.loginToken === 'refused' || json?.source !== 'desktop') {
      return sendJson(res, 200, envelope(null, { success: false, message: '无法签发' }));
    }
    sendJson(res, 200, envelope({ login_token: `lt-${Date.now()}` }));
  });

  app.route('POST', null, '/v11/update-username', ({ req, res, json }) => {
    if (!signedIn(req, res)) return;
    const name = json?.new_username;
    if (typeof name !== 'string' || name === '') {
      return sendJson(res, 200, envelope(null, { success: false, message: '用户名不能为空' }));
    }
    app.switches.userProfile = { ...app.switches.userProfile, username: name };
    sendJson(res, 200, envelope(null, { message: '用户名已更新' }));
  });

  app.route('POST', null, '/v11/upload-avatar', ({ req, res, body }) => {
    if (!signedIn(req, res)) return;
    const part = multipartPart(req, body, 'avatar');
    if (!part || part.bytes.length === 0) {
      return sendJson(res, 200, envelope(null, { success: false, message: '没有收到图片' }));
    }
    if (app.switches.avatarUpload === 'refused') {
      return sendJson(res, 200, envelope(null, { success: false, message: '头像未通过审核' }));
    }
    const id = avatars.size + 1;
    avatars.set(`/avatars/${id}.png`, part);
    const avatar = `https://files.norvu.cn/avatars/${id}.png`;
    app.switches.userProfile = { ...app.switches.userProfile, avatar };
    sendJson(res, 200, envelope({ avatar }, { message: '头像已更新' }));
  });

  app.route('GET', 'files.norvu.cn', /^\/avatars\/\d+\.png$/, ({ res, url }) => {
    const part = avatars.get(url.pathname);
    if (!part) return sendJson(res, 404, { error: 'no such avatar' });
    res.writeHead(200, { 'content-type': part.type ?? 'image/png' });
    res.end(part.bytes);
  });

  app.route('GET', null, '/v11/get-order-list', ({ req, res, url }) => {
    if (!signedIn(req, res)) return;
    const page = Number(url.searchParams.get('page'));
    const count = ORDER_PAGES[page - 1] ?? 0;
    const first = ORDER_PAGES.slice(0, page - 1).reduce((a, b) => a + b, 0);
    sendJson(res, 200, envelope(Array.from({ length: count }, (_, i) => order(first + i + 1))));
  });

  app.route('GET', null, '/v11/my-convert-record', ({ req, res, url }) => {
    if (!signedIn(req, res)) return;
    const page = Number(url.searchParams.get('page'));
    const size = Number(url.searchParams.get('page_size'));
    const count = RECORD_PAGES[page - 1] ?? 0;
    if (size !== 20) return sendJson(res, 200, envelope(null, { success: false, message: 'page_size' }));
    const first = RECORD_PAGES.slice(0, page - 1).reduce((a, b) => a + b, 0);
    sendJson(res, 200, envelope({ list: Array.from({ length: count }, (_, i) => record(first + i + 1)), page }));
  });

  app.route('GET', 'files.norvu.cn', /^\/records\/export-\d+\.\w+$/, ({ res, url }) => {
    const id = Number(/export-(\d+)/.exec(url.pathname)[1]);
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    res.end(recordFileBytes(id));
  });
}
