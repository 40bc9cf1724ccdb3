// The test side of the stand-in product server: reset it, set its switches,
// read the requests it saw. Reached on 127.0.0.1:443 directly (inside the
// hermetic network), under the product site's name.
import https from 'node:https';

function call(method, pathname, value) {
  return new Promise((resolve, reject) => {
    const body = value === undefined ? null : Buffer.from(JSON.stringify(value));
    const req = https.request({
      host: '127.0.0.1', port: 443, servername: 'www.norvu.cn', method, path: pathname,
      headers: { host: 'www.norvu.cn', 'content-type': 'application/json', ...(body ? { 'content-length': body.length } : {}) },
      rejectUnauthorized: false,
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        try {
          resolve(JSON.parse(Buffer.concat(chunks).toString('utf8')));
        } catch (err) {
          reject(err);
        }
      });
    });
    req.on('error', reject);
    req.end(body ?? undefined);
  });
}

/** Switches back to defaults and empties the request log; call at the start of a test. */
export const resetServer = () => call('POST', '/__control/reset');
/** Merges switches (each server module documents its own). */
export const setSwitches = (switches) => call('POST', '/__control/set', switches);
/** Every request since the last reset: {method, host, path, query, headers, body, time}. */
export const serverRequests = () => call('GET', '/__control/requests');

/**
 * The `skip` of a test that needs the stand-in: it is reached only inside the
 * hermetic network, which the runner enters by itself when run as root.
 */
export const needsStandIn =
  process.env.NORVU_HERMETIC === '1' ? false : 'needs the stand-in server: run as root, inside the hermetic network';
