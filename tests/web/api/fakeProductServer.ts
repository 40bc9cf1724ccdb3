// A small model of the product server for page tests: it accepts one access
// token, renews the pair on a refresh, and lets a test swap any answer.
import type { FakeIpc } from '../fakeIpc';
import { fakeHttp, type FakeReply, type FakeRequest } from '../fakeServices';

export interface FakeProduct {
  readonly requests: FakeRequest[];
  /** Requests to `path` (query left off). */
  to(path: string): FakeRequest[];
  accepted: { token: string; refreshToken: string };
  /** Replaces the answer of one path; null goes back to the model's own. */
  answer(path: string, reply: ((req: FakeRequest) => FakeReply | Promise<FakeReply>) | null): void;
  profile: Record<string, unknown>;
}

export const origin = 'https://www.norvu.cn';
const pathOf = (url: string) => new URL(url).pathname;

export function fakeProduct(ipc: FakeIpc, accepted = { token: 'tok-A', refreshToken: 'ref-A' }): FakeProduct {
  const overrides = new Map<string, (req: FakeRequest) => FakeReply | Promise<FakeReply>>();
  let issued = 0;
  const model: FakeProduct = {
    requests: [],
    to: (path) => model.requests.filter((r) => pathOf(r.url) === path),
    accepted,
    answer: (path, reply) => void (reply ? overrides.set(path, reply) : overrides.delete(path)),
    profile: { id: 7, username: '小明', phone: '13800000000', avatar: 'https://files.norvu.cn/a.png' },
  };
  const http = fakeHttp(ipc, (req) => {
    const path = pathOf(req.url);
    const own = overrides.get(path);
    if (own) return own(req);
    if (path === '/v11/refresh-token') {
      const body = JSON.parse(req.body ?? '{}') as { refreshToken?: string };
      if (body.refreshToken !== model.accepted.refreshToken) return { status: 401, json: { success: false } };
      issued++;
      model.accepted = { token: `tok-R${issued}`, refreshToken: `ref-R${issued}` };
      return { json: { success: true, code: 0, data: { access_token: model.accepted.token, refresh_token: model.accepted.refreshToken } } };
    }
    if (path === '/v11/log') return { json: { success: true } };
    const bearer = req.headers.authorization;
    if (bearer !== `Bearer ${model.accepted.token}`) return { status: 401, json: { success: false, code: 401 } };
    return { json: { success: true, code: 0, message: 'ok', data: model.profile } };
  });
  Object.defineProperty(model, 'requests', { get: () => http.requests });
  return model;
}
