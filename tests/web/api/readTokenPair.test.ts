import { describe, expect, it } from 'vitest';
import { readTokenPair } from '../../../web/src/api';

describe('readTokenPair', () => {
  it.each([
    ['data with both tokens', { data: { access_token: 'a', refresh_token: 'r' } }, { token: 'a', refreshToken: 'r' }],
    ['top-level token and refresh_token', { token: 'a', refresh_token: 'r' }, { token: 'a', refreshToken: 'r' }],
    ['top-level access_token', { access_token: 'a', refresh_token: 'r' }, { token: 'a', refreshToken: 'r' }],
    ['top level: an empty refresh token is accepted', { token: 'a', refresh_token: '' }, { token: 'a', refreshToken: '' }],
    ['top level: an empty access_token comes first and gives none', { access_token: '', token: 'a', refresh_token: 'r' }, null],
    ['top level: a non-string access_token is passed over', { access_token: 5, token: 'a', refresh_token: 'r' }, { token: 'a', refreshToken: 'r' }],
    ['data without refresh_token falls through to the top level', { data: { access_token: 'd' }, token: 't', refresh_token: 'r' }, { token: 't', refreshToken: 'r' }],
    ['data with an empty refresh_token falls through and finds none', { data: { access_token: 'd', refresh_token: '' } }, null],
    ['top level without refresh_token', { token: 'a' }, null],
    ['top level with a numeric refresh_token', { token: 'a', refresh_token: 1 }, null],
    ['an envelope without tokens', { success: true, code: 0, data: null }, null],
    ['null', null, null],
    ['a string', 'token', null],
    ['an array', [{ token: 'a', refresh_token: 'r' }], null],
  ])('%s', (_, answer, pair) => {
    expect(readTokenPair(answer)).toEqual(pair);
  });
});
