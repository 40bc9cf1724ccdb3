// A stand-in update server for end-to-end tests: HTTPS on 127.0.0.1 with a
// throwaway CA made at test time, reached through a CONNECT proxy that sends
// every host to it. The program trusts the CA only inside the test's own
// mount namespace (see update.test.mjs), so its real endpoint host is used.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { startConnectProxy } from '../network/proxy.mjs';

function makeCertificates(dir, hosts) {
  const run = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  const file = (name) => path.join(dir, name);
  run('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=norvu test CA',
    '-keyout', file('ca.key'), '-out', file('ca.crt'));
  fs.writeFileSync(file('ext.cnf'), `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')},IP:127.0.0.1\n`);
  run('req', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=${hosts[0]}`, '-keyout', file('server.key'),
    '-out', file('server.csr'));
  run('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.crt'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '2', '-extfile', file('ext.cnf'), '-out', file('server.crt'));
  // The system's bundle with the throwaway CA appended.
  const bundle = file('ca-bundle.crt');
  fs.writeFileSync(bundle, fs.readFileSync('/etc/ssl/certs/ca-certificates.crt', 'utf8') + fs.readFileSync(file('ca.crt')));
  return { key: fs.readFileSync(file('server.key')), cert: fs.readFileSync(file('server.crt')), bundle };
}

// routes: path -> { status, body (string or Buffer), type, cutAfter, pace };
// with cutAfter the answer announces the whole body, sends that many bytes
// and drops the connection; with pace (bytes a second) the body trickles out
// in pieces, a twentieth of that every 50 ms.
export async function startUpdateServer(dir, hosts) {
  const tls = makeCertificates(dir, hosts);
  const routes = new Map();
  const requests = [];
  const server = https.createServer({ key: tls.key, cert: tls.cert }, (request, response) => {
    requests.push({ host: request.headers.host, path: request.url, accept: request.headers.accept });
    const route = routes.get(request.url) ?? { status: 404, body: 'not here' };
    const headers = { 'content-type': route.type ?? 'application/octet-stream' };
    if (route.pace !== undefined) {
      const body = Buffer.from(route.body);
      const piece = Math.max(1, Math.floor(route.pace / 20));
      response.writeHead(route.status, { ...headers, 'content-length': body.length });
      let sent = 0;
      const next = () => {
        if (response.destroyed) return;
        if (sent >= body.length) return response.end();
        response.write(body.subarray(sent, sent + piece));
        sent += piece;
        setTimeout(next, 50);
      };
      return next();
    }
    if (route.cutAfter === undefined) return response.writeHead(route.status, headers).end(route.body);
    response.writeHead(route.status, { ...headers, 'content-length': Buffer.byteLength(route.body) });
    response.write(Buffer.from(route.body).subarray(0, route.cutAfter), () => response.socket.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const target = server.address().port;

  const proxy = await startConnectProxy({ targetPort: target });

  return {
    proxyUrl: `http://127.0.0.1:${proxy.address().port}`,
    caBundle: tls.bundle,
    requests,
    route(pathname, status, body, type, { cutAfter, pace } = {}) {
      routes.set(pathname, { status, body, type, cutAfter, pace });
    },
    close() {
      proxy.close();
      server.close();
      proxy.closeAllConnections?.();
      server.closeAllConnections?.();
    },
  };
}
