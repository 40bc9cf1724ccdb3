// The usage log: POST /v11/log takes one usage event (its body is in the
// request log). Switches (reset to these defaults):
//   logAnswer    'ok'   'ok' 200 envelope; 'error' 500; 'unauthorized' 401;
//                       'malformed' 200 with a body that is not JSON
//   logDelayMs   0      wait before answering (slow server)
import { envelope, sendJson } from '../standin.mjs';

export default function register(app) {
  app.defineSwitches({ logAnswer: 'ok', logDelayMs: 0 });

  app.route('POST', null, '/v11/log', async ({ res }) => {
    const s = app.switches;
    if (s.logDelayMs) await new Promise((resolve) => setTimeout(resolve, s.logDelayMs));
    if (s.logAnswer === 'error') return sendJson(res, 500, 'internal error');
    if (s.logAnswer === 'unauthorized') return sendJson(res, 401, envelope(null, { success: false, code: 401 }));
    if (s.logAnswer === 'malformed') return sendJson(res, 200, 'not json');
    return sendJson(res, 200, envelope(null));
  });
}
