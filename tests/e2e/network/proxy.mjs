// A CONNECT proxy that sends every tunnel to the stand-in server on
// 127.0.0.1:443, whatever host was asked for, and logs each host asked for.
//   node proxy.mjs <port> <log file>
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';

const [port, logFile] = process.argv.slice(2);
const proxy = http.createServer((req, res) => {
  res.writeHead(405);
  res.end();
});
proxy.on('connect', (req, client, head) => {
  fs.appendFileSync(logFile, `${req.url}\n`);
  const upstream = net.connect(443, '127.0.0.1', () => {
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  upstream.on('error', () => client.destroy());
  client.on('error', () => upstream.destroy());
});
proxy.listen(Number(port), '127.0.0.1', () => console.log('proxy ready'));
