// The session's side of the product API: token refresh and the user's profile.
// The server accepts one access token at a time (the pair it last issued) and
// answers a refresh with a fresh pair. Switches (reset to these defaults):
//   authToken          'e2e-access-initial'   the access token GET get-user-info accepts
//   authRefreshToken   'e2e-refresh-initial'  the refresh token POST refresh-token accepts
//   authTokenExpired   false    true: the accepted access token is answered 401 until a refresh
//   refreshAnswer      'data'   how a refresh with the accepted refresh token is answered:
//                                'data'       200, envelope with data {access_token, refresh_token}
//                                'top-level'  200, {token, refresh_token} at the top level
//                                'refuse'     401 (also for any refresh token but the accepted one)
//                                'error'      500
//                                'malformed'  200 with a body that is not JSON
//                                'no-pair'    200, an envelope without tokens
//   userInfoAnswer     'ok'     how get-user-info answers a valid token:
//                                'ok'            200, envelope with the profile
//                                'error'         500
//                                'forbidden'     403
//                                'malformed'     200 with a body that is not JSON
//                                'bad-envelope'  200, JSON without `data` or `success`
//   userProfile        {id: 4242, username: 'e2e用户', phone: '138****0000', avatar: ''}
//   authDelayMs        0        wait before answering either operation (slow server)
//   authRefreshCount   0        pairs issued since the reset (the server's own bookkeeping)
// A refresh that succeeds makes its new pair the accepted one and clears
// authTokenExpired; setSwitches({}) answers the switches, so a test can read it.
import { randomBytes } from 'node:crypto';
import { envelope, sendJson } from '../standin.mjs';

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export default function register(app) {
  app.defineSwitches({
    authToken: 'e2e-access-initial',
    authRefreshToken: 'e2e-refresh-initial',
    authTokenExpired: false,
    refreshAnswer: 'data',
    userInfoAnswer: 'ok',
    userProfile: { id: 4242, username: 'e2e用户', phone: '138****0000', avatar: '' },
    authDelayMs: 0,
    authRefreshCount: 0,
  });

  app.route('POST', null, '/v11/refresh-token', async ({ res, json }) => {
    const s = app.switches;
    if (s.authDelayMs) await delay(s.authDelayMs);
    const accepted = json && typeof json === 'object' && json.refreshToken === s.authRefreshToken;
    if (!accepted || s.refreshAnswer === 'refuse') {
      return sendJson(res, 401, envelope(null, { success: false, code: 401, message: '登录已过期' }));
    }
    if (s.refreshAnswer === 'error') return sendJson(res, 500, 'internal error');
    if (s.refreshAnswer === 'malformed') return sendJson(res, 200, '{"data": {"access_token": ');
    if (s.refreshAnswer === 'no-pair') return sendJson(res, 200, envelope({}));
    const pair = {
      access_token: `e2e-access-${randomBytes(12).toString('hex')}`,
      refresh_token: `e2e-refresh-${randomBytes(12).toString('hex')}`,
    };
    s.authToken = pair.access_token;
    s.authRefreshToken = pair.refresh_token;
    s.authTokenExpired = false;
    s.authRefreshCount += 1;
    if (s.refreshAnswer === 'top-level') {
      return sendJson(res, 200, { token: pair.access_token, refresh_token: pair.refresh_token });
    }
    return sendJson(res, 200, envelope(pair));
  });

  app.route('GET', null, '/v11/get-user-info', async ({ req, res }) => {
    const s = app.switches;
    if (s.authDelayMs) await delay(s.authDelayMs);
    const valid = req.headers.authorization === `Bearer ${s.authToken}` && !s.authTokenExpired;
    if (!valid) return sendJson(res, 401, envelope(null, { success: false, code: 401, message: '请先登录' }));
    switch (s.userInfoAnswer) {
      case 'error':
        return sendJson(res, 500, 'internal error');
      case 'forbidden':
        return sendJson(res, 403, envelope(null, { success: false, code: 403, message: '账号已停用' }));
      case 'malformed':
        return sendJson(res, 200, '<html>busy</html>');
      case 'bad-envelope':
        return sendJson(res, 200, { ok: 1 });
      default:
        return sendJson(res, 200, envelope(s.userProfile));
    }
  });
}
