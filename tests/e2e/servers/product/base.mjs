// What the native side's own tests use: an echo, bytes of a known pattern,
// a plain product page and a redirect. Switch `echoJsonBytes`: the echo
// answers a JSON envelope of about that many bytes instead, written as the
// client takes it (a client that stops reading stops it).
import { createHash } from 'node:crypto';
import { patternBytes } from '../pattern.mjs';
import { envelope, sendJson } from '../standin.mjs';

function writeBigJson(res, size) {
  const item = `"${'x'.repeat(1018)}",`;
  const count = Math.ceil(size / item.length);
  res.writeHead(200, { 'content-type': 'application/json; charset=utf-8' });
  res.write('{"success":true,"code":0,"message":"ok","data":{"items":[');
  let written = 0;
  let closed = false;
  const more = () => {
    if (closed) return;
    while (written < count) {
      const batch = Math.min(1024, count - written);
      written += batch;
      if (!res.write(item.repeat(batch))) return res.once('drain', more);
    }
    res.end('""]}}');
  };
  res.on('close', () => { closed = true; });
  more();
}

export default function register(app) {
  app.defineSwitches({ echoJsonBytes: 0 });
  app.route('*', null, '/v11/echo', ({ req, res, host, body }) => app.switches.echoJsonBytes ?
    writeBigJson(res, app.switches.echoJsonBytes) :
    sendJson(res, 200, envelope({
      host, method: req.method, cookie: req.headers.cookie ?? null,
      bodySha256: createHash('sha256').update(body).digest('hex'), bodyLength: body.length,
    }), { 'set-cookie': 'sid=abc; Path=/; Secure' }));

  // `cut`: the connection drops after that many bytes of the declared size.
  app.route('GET', null, '/bytes', ({ res, url }) => {
    const size = Number(url.searchParams.get('size') ?? 0);
    const cut = url.searchParams.get('cut');
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': size });
    if (cut === null) return res.end(patternBytes(size));
    res.write(patternBytes(size).subarray(0, Number(cut)), () => res.socket.destroy());
  });

  app.route('GET', null, '/redirect', ({ res, url }) => {
    res.writeHead(302, { location: url.searchParams.get('to') });
    res.end();
  });
}
