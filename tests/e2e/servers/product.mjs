// Stand-in for the product site, its API and the two file hosts, on
// 127.0.0.1:443 with a certificate of the throwaway CA (the hermetic network
// sends every host name here). One module per area under product/ adds its
// routes; tests steer it through /__control and read what it saw:
//   POST /__control/reset          switches back to defaults, request log emptied
//   POST /__control/set  {k: v}    merges switches (see each module for its own)
//   GET  /__control/requests       every request since the last reset
//   GET  /__stats                  TLS connections per server name
//   node product.mjs <cert.pem> <key.pem>
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { app, sendJson } from './standin.mjs';

const [certFile, keyFile] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));

function matches(r, method, host, pathname) {
  if (r.method !== '*' && r.method !== method) return false;
  if (r.host && r.host !== host) return false;
  return r.pathname instanceof RegExp ? r.pathname.test(pathname) : r.pathname === pathname;
}

const modules = fs.readdirSync(path.join(here, 'product')).filter((f) => f.endsWith('.mjs')).sort();
for (const file of modules) {
  const mod = await import(path.join(here, 'product', file));
  mod.default(app);
}

const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  const host = (req.headers.host ?? '').replace(/:443$/, '');
  const url = new URL(req.url, `https://${host}`);
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', async () => {
    const body = Buffer.concat(chunks);
    let json;
    try {
      json = body.length ? JSON.parse(body.toString('utf8')) : undefined;
    } catch {
      json = undefined;
    }
    if (url.pathname === '/__stats') return sendJson(res, 200, { connections: app.connections });
    if (url.pathname === '/__control/reset') {
      app.reset();
      return sendJson(res, 200, { ok: true });
    }
    if (url.pathname === '/__control/set') {
      Object.assign(app.switches, json ?? {});
      return sendJson(res, 200, { ok: true, switches: app.switches });
    }
    if (url.pathname === '/__control/requests') return sendJson(res, 200, app.requests);
    // Bodies are kept as text when small, so tests can assert on them.
    app.requests.push({
      method: req.method,
      host,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body: body.length <= 1 << 20 ? body.toString('utf8') : `<${body.length} bytes>`,
      time: Date.now(),
    });
    const route = app.routes.find((r) => matches(r, req.method, host, url.pathname));
    if (!route) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      return res.end('not found');
    }
    try {
      await route.handler({ req, res, url, host, body, json, app });
    } catch (err) {
      if (!res.headersSent) sendJson(res, 500, { error: String(err) });
      else res.destroy();
    }
  });
});
server.on('secureConnection', (socket) => {
  const name = socket.servername ?? '(none)';
  app.connections[name] = (app.connections[name] ?? 0) + 1;
});
server.listen(443, '127.0.0.1', () => console.log('product server ready'));
