import { beforeEach, describe, expect, it, vi } from 'vitest';
import builtIn from '../../../config/share-platforms.json';
import { installFakeIpc } from '../fakeIpc';
import { fakeHttp, fakeStore } from '../fakeServices';
import type { FakeReply } from '../fakeServices';
import { mergeSharePlatforms } from '../../../web/src/clipboard/sharePlatforms';
import type { SharePlatform } from '../../../web/src/clipboard/sharePlatforms';

const row = (host: string, platform = 'p', name = 'P', extra: object = {}): SharePlatform => ({ host, platform, name, ...extra });

describe('mergeSharePlatforms', () => {
  it.each<[string, SharePlatform[][], SharePlatform[]]>([
    ['one list as it is', [[row('a.cn'), row('b.cn')]], [row('a.cn'), row('b.cn')]],
    ['hosts trimmed and lower-cased', [[row('  A.CN '), row('b.cn')]], [row('a.cn'), row('b.cn')]],
    ['empty hosts dropped', [[row(''), row('  '), row('b.cn')]], [row('b.cn')]],
    [
      'a later row replaces an earlier one in its place',
      [[row('a.cn', 'a', 'A'), row('b.cn')], [row('c.cn'), row('A.cn', 'a', 'A2')]],
      [row('a.cn', 'a', 'A2'), row('b.cn'), row('c.cn')],
    ],
    ['repeats within one list', [[row('a.cn', 'x', '1'), row('a.cn', 'x', '2')]], [row('a.cn', 'x', '2')]],
    ['extra keys stay with the row', [[row('a.cn', 'p', 'P', { icon: 'i.png' })]], [row('a.cn', 'p', 'P', { icon: 'i.png' })]],
    ['no lists', [], []],
  ])('%s', (_name, lists, merged) => {
    expect(mergeSharePlatforms(...lists)).toEqual(merged);
  });
});

// Each test starts from a freshly loaded page: the table is page state.
async function freshPage() {
  vi.resetModules();
  return import('../../../web/src/clipboard/sharePlatforms');
}

describe('the share-platform table', () => {
  beforeEach(() => vi.resetModules());

  it('starts as the build list: 16 hosts of 10 platforms in order', async () => {
    const page = await freshPage();
    expect(page.BUILT_IN_SHARE_PLATFORMS.map((r) => r.host)).toEqual(builtIn.map((r) => r.host));
    expect(page.BUILT_IN_SHARE_PLATFORMS).toHaveLength(16);
    expect(page.sharePlatformNames()).toEqual([
      'DeepSeek', '豆包', 'Kimi', '腾讯元宝', '千问', '智谱清言', '文心一言', '腾讯ima', '夸克', 'WorkBuddy',
    ]);
    expect(page.findPlatformByHost('CHAT.DeepSeek.com')?.platform).toBe('deepseek');
    expect(page.findPlatformByHost('deepseek.com')).toBeUndefined();
    expect(page.findPlatformById('kimi')?.host).toBe('www.kimi.com');
    expect(page.findPlatformById('')).toBeUndefined();
    expect(page.findPlatformById(undefined)).toBeUndefined();
  });

  function setup(reply: FakeReply | (() => FakeReply), cached?: unknown) {
    const ipc = installFakeIpc();
    const store = fakeStore(ipc, cached === undefined ? {} : { 'share-platforms.json': { platforms: cached } });
    const http = fakeHttp(ipc, () => (typeof reply === 'function' ? reply() : reply));
    ipc.answer('set_ai_share_hosts', { ok: null });
    const pushes = () => ipc.calls.filter((c) => c.cmd === 'set_ai_share_hosts').map((c) => (c.args as { hosts: string[] }).hosts);
    return { ipc, store, http, pushes };
  }

  const serverList = (platforms: unknown, success = true) => ({ json: { success, code: 0, message: 'ok', data: { platforms } } });
  const builtInHosts = builtIn.map((r) => r.host);

  it('a server list renames a built-in row in place, adds new hosts after, and replaces the cache', async () => {
    const page = await freshPage();
    const { http, store, pushes } = setup(
      serverList([row('new.ai', 'newai', '新AI'), row('WWW.KIMI.COM', 'kimi', 'Kimi 2')]),
      [row('cached.ai', 'cached', '缓存')],
    );
    await page.refreshSharePlatforms();
    expect(http.requests).toHaveLength(1);
    expect(http.requests[0]).toMatchObject({ url: 'https://www.norvu.cn/v11/public/share-platforms', method: 'GET' });
    expect(http.requests[0].headers.authorization).toBeUndefined();
    // The cache's row first, then only the server's.
    expect(pushes()).toEqual([[...builtInHosts, 'cached.ai'], [...builtInHosts, 'new.ai']]);
    expect(page.findPlatformByHost('www.kimi.com')?.name).toBe('Kimi 2');
    expect(page.findPlatformByHost('cached.ai')).toBeUndefined();
    expect(page.sharePlatformNames().slice(2, 5)).toEqual(['Kimi 2', 'Kimi', '腾讯元宝']);
    const saved = store.saved.get('share-platforms.json')?.platforms as SharePlatform[];
    expect(saved.map((r) => r.host)).toEqual([...builtInHosts, 'new.ai']);
  });

  it.each<[string, FakeReply]>([
    ['a failure status', { status: 500, json: {} }],
    ['success false', serverList([row('x.ai')], false)],
    ['an empty list', serverList([])],
    ['a row without a name', serverList([{ host: 'x.ai', platform: 'x' }])],
    ['a row that is no object', serverList([row('x.ai'), 'y.ai'])],
    ['platforms that are no list', serverList({ host: 'x.ai' })],
    ['an answer that is not JSON', { text: '<html>' }],
    ['no connection', { fail: 'connection refused' }],
  ])('%s leaves the table of the cache and the cache file as they were', async (_name, reply) => {
    const page = await freshPage();
    const cached = [row('cached.ai', 'cached', '缓存')];
    const { store, pushes } = setup(reply, cached);
    await expect(page.refreshSharePlatforms()).resolves.toBeUndefined();
    expect(page.findPlatformByHost('cached.ai')?.name).toBe('缓存');
    expect(pushes()).toEqual([[...builtInHosts, 'cached.ai']]);
    expect(store.saved.get('share-platforms.json')).toEqual({ platforms: cached });
  });

  it('an invalid cache is ignored and a store that cannot open is not written', async () => {
    const page = await freshPage();
    const { ipc, pushes } = setup(serverList([row('new.ai')]), [{ host: 'bad.ai' }]);
    ipc.answer('store.load', { err: 'unreadable' });
    ipc.answer('set_ai_share_hosts', { err: 'refused' });
    await page.refreshSharePlatforms();
    expect(page.findPlatformByHost('new.ai')).toBeDefined();
    expect(pushes()).toHaveLength(2);
    expect(ipc.calls.some((c) => c.cmd === 'store.save')).toBe(false);
  });

  it('a share link of a host only the server adds is found after the refresh only', async () => {
    const page = await freshPage();
    const { extractShareLink, linkPlatformName } = await import('../../../web/src/clipboard/detection');
    setup(serverList([row('new.ai', 'newai', '新AI')]));
    expect(extractShareLink('https://new.ai/s/1')).toBeNull();
    await page.refreshSharePlatforms();
    expect(extractShareLink('https://new.ai/s/1')).toBe('https://new.ai/s/1');
    expect(linkPlatformName('看 https://new.ai/s/1')).toBe('新AI');
  });
});
