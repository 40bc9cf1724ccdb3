// The update endpoint: nothing newer (204) unless the switch names a version,
// whose package cannot be downloaded (so an install fails as a person would
// see it on a broken network).
import { sendJson } from '../standin.mjs';

export default function register(app) {
  app.defineSwitches({ updateVersion: null });
  app.route('GET', null, /^\/api\/desktop\/update\//, ({ res }) => {
    const version = app.switches.updateVersion;
    if (!version) {
      res.writeHead(204);
      return res.end();
    }
    sendJson(res, 200, {
      version,
      notes: '修复若干问题',
      url: 'https://www.norvu.cn/dl/missing-package.tar.gz',
      signature: 'c2lnbmF0dXJl',
    });
  });
}
