// The product web site's pages as the panel embeds them. Each page posts its
// window messages to the page that embeds it: on load the messages of the
// switch `pageOnLoad[<page>]`, and on a click of one of its buttons (each
// `button[data-type]`, for a WebDriver test that switches into the frame)
// that message. Switches:
//   loginPage: 'ok' | 'hang'          'hang': the login page never answers
//   pageOnLoad: {login: [msg...]}     messages posted as soon as the page has loaded
//   pageMessages: {type: msg}         what a button posts instead of its default
// A sign-in hands over the pair the server accepts (auth.mjs's `authToken`
// and `authRefreshToken`).
// Every page is served on any host, so a look-alike host or example.com
// serves the same page from another origin. `?nested=1` on any page shows a
// frame of the same page inside it: the inner page posts to the top window,
// which is not the frame the client embedded.
const pages = {
  '/user/index/login-panel-simple': {
    name: 'login',
    title: 'NV畅格登录',
    types: ['login_content_height', 'login_success', 'login-success', 'norvu-login-success', 'login_close', 'login-modal-closed'],
  },
  '/user/index/purchase-panel-simple': {
    name: 'purchase',
    title: '购买额度',
    types: ['purchase_content_height', 'purchase_close', 'purchase_need_login', 'purchase_auto_renew_updated'],
  },
  '/user/index/quota-modal-simple': {
    name: 'quota',
    title: '额度不足',
    types: ['quota_modal_content_height', 'quota_modal_close', 'quota_modal_open_purchase', 'quota_modal_open_invite'],
  },
  '/user/index/invite-panel-simple': {
    name: 'invite',
    title: '免费获取会员',
    types: ['invite_content_height', 'invite_close', 'invite_need_login'],
  },
  '/user/profile/set-word-template-simple': {
    name: 'templateEditor',
    title: '编辑模板',
    types: ['template_saved', 'template_saved_and_use'],
  },
};

function defaultMessage(type, switches) {
  if (type.endsWith('_content_height')) return { type, height: 480 };
  if (/login[-_]success$/.test(type)) {
    return { type, data: { access_token: switches.authToken, refresh_token: switches.authRefreshToken } };
  }
  return { type };
}

const escape = (text) => String(text).replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

function html(page, url, switches) {
  const messages = Object.fromEntries(page.types.map((t) => [t, switches.pageMessages[t] ?? defaultMessage(t, switches)]));
  const onLoad = switches.pageOnLoad[page.name] ?? [];
  const nested = url.searchParams.get('nested') === '1';
  const inner = new URL(url);
  inner.searchParams.delete('nested');
  const buttons = page.types.map((t) => `<button type="button" data-type="${escape(t)}">${escape(t)}</button>`).join('\n');
  return `<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>${escape(page.title)}</title>
<style>body{margin:0;padding:8px;font:13px sans-serif;background:#fff}button{margin:2px}h1{font-size:16px;margin:6px 2px}</style>
${nested ? `<iframe id="nested" src="${escape(inner.pathname + inner.search)}" style="width:100%;height:200px;border:0"></iframe>` : `<div>${buttons}</div>`}
<h1>${escape(page.title)}</h1>
<p id="query">${escape(url.search)}</p>
<script>
  window.productPage = true;
  window.pageName = ${JSON.stringify(page.name)};
  window.pageQuery = ${JSON.stringify(Object.fromEntries(url.searchParams))};
  const messages = ${JSON.stringify(messages)};
  // The inner page of a nested pair posts past its own parent, to the top.
  const target = window.parent !== window.top ? window.top : window.parent;
  window.posted = [];
  window.post = (message) => { window.posted.push(message); target.postMessage(message, '*'); };
  for (const button of document.querySelectorAll('button[data-type]')) {
    button.addEventListener('click', () => window.post(messages[button.dataset.type]));
  }
  window.addEventListener('load', () => { for (const m of ${JSON.stringify(onLoad)}) window.post(m); });
</script></html>`;
}

export default function register(app) {
  app.defineSwitches({
    loginPage: 'ok',
    pageOnLoad: {},
    pageMessages: {},
  });

  app.route('GET', null, '/login', ({ res }) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><meta charset="utf-8"><title>登录</title>'
      + '<form id="login"><input name="phone"></form><script>window.productPage = true;</script>');
  });

  for (const [pathname, page] of Object.entries(pages)) {
    app.route('GET', null, pathname, ({ res, url, app: { switches } }) => {
      if (page.name === 'login' && switches.loginPage === 'hang') {
        // Never answers; the socket goes when the client gives up or a minute is over.
        setTimeout(() => res.destroy(), 60_000).unref();
        return;
      }
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(html(page, url, switches));
    });
  }
}
