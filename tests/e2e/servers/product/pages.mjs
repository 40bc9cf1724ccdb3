// The product web site's pages as the panel embeds them.
export default function register(app) {
  app.route('GET', null, '/login', ({ res }) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><meta charset="utf-8"><title>登录</title>'
      + '<form id="login"><input name="phone"></form><script>window.productPage = true;</script>');
  });
}
