// The stand-in product server's shared parts: the route table, the switches
// tests set, the request log, and the answer helpers its modules use.

/** What the modules share: their routes, the switches and the request log. */
export const app = {
  routes: [],
  switches: {},
  defaults: {},
  requests: [],
  connections: {},
  /** A handler gets ({req, res, url, body, json, app}); `host` null matches any host. */
  route(method, host, pathname, handler) {
    this.routes.push({ method, host, pathname, handler });
  },
  /** A module's switches with their defaults, restored by every reset. */
  defineSwitches(values) {
    Object.assign(this.defaults, values);
    Object.assign(this.switches, structuredClone(values));
  },
  reset() {
    this.switches = structuredClone(this.defaults);
    this.requests.length = 0;
  },
};

export function sendJson(res, status, value, headers = {}) {
  res.writeHead(status, { 'content-type': 'application/json; charset=utf-8', ...headers });
  res.end(typeof value === 'string' ? value : JSON.stringify(value));
}

/** The product API's envelope. */
export function envelope(data, { success = true, code = success ? 0 : 1, message = success ? 'ok' : 'error' } = {}) {
  return { success, code, message, data };
}
