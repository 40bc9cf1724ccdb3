// Stand-in for the product site and the two file hosts, on 127.0.0.1:443 with
// a certificate of the throwaway CA. Counts the TLS connections it accepts per
// server name (GET /__stats), so tests can tell that nothing was sent.
//   node product.mjs <cert.pem> <key.pem>
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import { patternBytes } from './pattern.mjs';

const [certFile, keyFile] = process.argv.slice(2);
const connections = {};

const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  const url = new URL(req.url, `https://${req.headers.host}`);
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    if (url.pathname === '/__stats') {
      res.writeHead(200, { 'content-type': 'application/json' });
      return res.end(JSON.stringify({ connections }));
    }
    if (url.pathname === '/v11/echo') {
      res.writeHead(200, { 'content-type': 'application/json', 'set-cookie': 'sid=abc; Path=/; Secure' });
      return res.end(JSON.stringify({
        success: true, code: 0, message: 'ok',
        data: { host: req.headers.host, method: req.method, cookie: req.headers.cookie ?? null,
                bodySha256: createHash('sha256').update(body).digest('hex'), bodyLength: body.length },
      }));
    }
    if (url.pathname === '/bytes') {
      const size = Number(url.searchParams.get('size') ?? 0);
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': size });
      return res.end(patternBytes(size));
    }
    // A product page as the panel embeds it: plain HTML with script of its own.
    if (url.pathname === '/login') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      return res.end('<!doctype html><meta charset="utf-8"><title>登录</title>'
        + '<form id="login"><input name="phone"></form><script>window.productPage = true;</script>');
    }
    if (url.pathname === '/redirect') {
      res.writeHead(302, { location: url.searchParams.get('to') });
      return res.end();
    }
    res.writeHead(404, { 'content-type': 'text/plain' });
    res.end('not found');
  });
});
server.on('secureConnection', (socket) => {
  const name = socket.servername ?? '(none)';
  connections[name] = (connections[name] ?? 0) + 1;
});
server.listen(443, '127.0.0.1', () => console.log('product server ready'));
