// The one CONNECT proxy of the end-to-end tests: every tunnel goes to a
// local port, whatever host was asked for, and each host asked for is
// reported. Imported (startConnectProxy), or run on its own by hermetic.sh,
// sending tunnels to the stand-in server on 127.0.0.1:443 and logging each
// host asked for to a file:
//   node proxy.mjs <port> <log file>
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { pathToFileURL } from 'node:url';

// Listens on 127.0.0.1:`port` (0: any free one); resolves to the server.
export function startConnectProxy({ port = 0, targetPort, onTunnel = () => {} }) {
  const proxy = http.createServer((_, response) => response.writeHead(405).end());
  proxy.on('connect', (request, client, head) => {
    onTunnel(request.url);
    const upstream = net.connect(targetPort, '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
  });
  return new Promise((resolve) => proxy.listen(port, '127.0.0.1', () => resolve(proxy)));
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [port, logFile] = process.argv.slice(2);
  await startConnectProxy({
    port: Number(port),
    targetPort: 443,
    onTunnel: (host) => fs.appendFileSync(logFile, `${host}\n`),
  });
  console.log('proxy ready');
}
