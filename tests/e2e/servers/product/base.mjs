// What the native side's own tests use: an echo, bytes of a known pattern,
// a plain product page and a redirect.
import { createHash } from 'node:crypto';
import { patternBytes } from '../pattern.mjs';
import { envelope, sendJson } from '../standin.mjs';

export default function register(app) {
  app.route('*', null, '/v11/echo', ({ req, res, host, body }) =>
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
