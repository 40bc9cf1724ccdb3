import { describe, expect, it } from 'vitest';
import { loginPairOf, readEmbeddedMessage } from '../../../web/src/account/embeddedMessage';
import {
  clampedHeight,
  INVITE_HEIGHT,
  LOGIN_HEIGHT,
  loginPageUrl,
  PURCHASE_HEIGHT,
  purchasePageUrl,
  QUOTA_HEIGHT,
  invitePageUrl,
  quotaPageUrl,
  templateEditorPageUrl,
} from '../../../web/src/account/embeddedPages';
import { SITE_ORIGIN } from '../../../web/src/lib';

describe('page addresses', () => {
  it.each([
    ['login', loginPageUrl('desktop_a b+c&d=é'), '/user/index/login-panel-simple?embed=1&source=desktop&device_id=desktop_a+b%2Bc%26d%3D%C3%A9'],
    ['purchase', purchasePageUrl('t/+1'), '/user/index/purchase-panel-simple?login_token=t%2F%2B1&source=desktop'],
    ['quota', quotaPageUrl(), '/user/index/quota-modal-simple'],
    ['invite', invitePageUrl('lt'), '/user/index/invite-panel-simple?login_token=lt&source=desktop'],
    ['template editor, new', templateEditorPageUrl('lt', null), '/user/profile/set-word-template-simple?login_token=lt&source=desktop'],
    ['template editor, edit', templateEditorPageUrl('lt', 7), '/user/profile/set-word-template-simple?login_token=lt&source=desktop&id=7'],
  ])('%s: form-encoded query in order', (_, url, expected) => {
    expect(url).toBe(SITE_ORIGIN + expected);
  });
});

describe('reported heights', () => {
  it.each([
    ['login', LOGIN_HEIGHT.clamp, 300, 420],
    ['login', LOGIN_HEIGHT.clamp, 900, 560],
    ['login', LOGIN_HEIGHT.clamp, '500', 500],
    ['login', LOGIN_HEIGHT.clamp, 0, null],
    ['login', LOGIN_HEIGHT.clamp, -5, null],
    ['login', LOGIN_HEIGHT.clamp, 'abc', null],
    ['login', LOGIN_HEIGHT.clamp, '', null],
    ['login', LOGIN_HEIGHT.clamp, null, null],
    ['login', LOGIN_HEIGHT.clamp, Number.POSITIVE_INFINITY, null],
    ['purchase', PURCHASE_HEIGHT.clamp, 300, 300],
    ['purchase', PURCHASE_HEIGHT.clamp, 700, 560],
    ['quota', QUOTA_HEIGHT.clamp, 100, 100],
    ['quota', QUOTA_HEIGHT.clamp, 700, 620],
    ['invite', INVITE_HEIGHT.clamp, 700, 620],
  ])('%s: %s gives %s', (_, clamp, reported, expected) => {
    expect(clampedHeight(reported, clamp)).toBe(expected);
  });
});

describe('sign-in message tokens', () => {
  it.each([
    ['data holds the pair', { data: { token: 'a', refresh_token: 'r' } }, { accessToken: 'a', refreshToken: 'r' }],
    ['top level', { access_token: 'a', refresh_token: 'r' }, { accessToken: 'a', refreshToken: 'r' }],
    ['access_token wins over token', { data: { access_token: 'a', token: 'b' } }, { accessToken: 'a', refreshToken: '' }],
    ['null data reads the top level', { data: null, token: 'a' }, { accessToken: 'a', refreshToken: '' }],
    ['no refresh token', { token: 'a' }, { accessToken: 'a', refreshToken: '' }],
    ['empty access_token, token set', { access_token: '', token: 'b' }, null],
    ['no token at all', { data: { refresh_token: 'r' } }, null],
    ['token is not text', { token: 42 }, null],
    ['data is not an object', { data: 'a', token: 'b' }, null],
  ])('%s', (_, fields, expected) => {
    expect(loginPairOf({ type: 'login_success', ...fields })).toEqual(expected);
  });
});

describe('who may send a message', () => {
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const own = frame.contentWindow!;
  const other = document.createElement('iframe');
  document.body.appendChild(other);
  const good = { type: 'login_close' };

  it('takes a message of the product site from the own frame', () => {
    const event = new MessageEvent('message', { data: good, origin: SITE_ORIGIN, source: own });
    expect(readEmbeddedMessage(event, own)).toEqual(good);
  });

  const site = new URL(SITE_ORIGIN);
  it.each<[string, Partial<MessageEventInit>]>([
    ['the http twin', { origin: `http://${site.host}` }],
    ['a subdomain', { origin: `https://evil.${site.host}` }],
    ['a parent domain', { origin: `https://${site.host.split('.').slice(1).join('.')}` }],
    ['a look-alike host', { origin: `${SITE_ORIGIN}.evil.com` }],
    ['another port', { origin: `${SITE_ORIGIN}:8443` }],
    ['an origin with a trailing slash', { origin: `${SITE_ORIGIN}/` }],
    ['the opaque origin', { origin: 'null' }],
    ['no origin', { origin: '' }],
    ['another frame', { source: other.contentWindow }],
    ['the panel itself', { source: window }],
    ['no source', { source: null }],
    ['text data', { data: JSON.stringify(good) }],
    ['an array', { data: [good] }],
    ['null data', { data: null }],
    ['a type that is not text', { data: { type: 1 } }],
    ['no type', { data: { height: 500 } }],
  ])('ignores %s', (_, init) => {
    const event = new MessageEvent('message', { data: good, origin: SITE_ORIGIN, source: own, ...init });
    expect(readEmbeddedMessage(event, own)).toBeNull();
  });
});
