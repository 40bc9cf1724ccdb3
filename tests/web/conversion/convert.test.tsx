import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc } from '../fakeIpc';
import type { FakeIpc } from '../fakeIpc';
import { fakeHttp, fakeStore } from '../fakeServices';
import type { FakeReply, FakeRequest } from '../fakeServices';
import { dirLabel, downloadAndSave, outputFileName } from '../../../web/src/conversion/convert';
import { useConvert } from '../../../web/src/conversion/useConvert';
import type { FormatKey } from '../../../web/src/platform';
import { resetSettingsStoreForTests } from '../../../web/src/settings/storedSettings';

const session = vi.hoisted(() => ({ token: 'tok', clearAuth: () => {} }));
const tracked = vi.hoisted(() => [] as [string, unknown][]);
vi.mock('../../../web/src/session', () => ({ useSession: () => session }));
vi.mock('../../../web/src/tracking', () => ({
  trackEvent: (event: string, props: unknown) => void tracked.push([event, props]),
}));

beforeEach(() => {
  // Each test's fake store answers anew: no handle kept from the test before.
  resetSettingsStoreForTests();
  tracked.length = 0;
  session.token = 'tok';
});
afterEach(() => vi.useRealTimers());

describe('outputFileName', () => {
  beforeEach(() => void vi.spyOn(Date, 'now').mockReturnValue(1700000000123));

  it.each<[string, FormatKey, string]>([
    ['https://files.norvu.cn/out/%E6%8A%A5%E5%91%8A%20v1.docx', 'word', '报告 v1.docx'],
    ['https://files.norvu.cn/out/result', 'word', 'NV畅格-1700000000123.docx'],
    ['https://files.norvu.cn/out/result', 'excel', 'NV畅格-1700000000123.xlsx'],
    ['https://files.norvu.cn/a:b*c.pdf', 'pdf', 'a-b-c.pdf'],
    ['https://files.norvu.cn/x/%22a%3Cb%3E%7C%3F%5C.png?name=evil.exe#frag', 'image', '-a-b----.png'],
    ['https://files.norvu.cn/out/report.docx?sig=1/2.pdf', 'pdf', 'report.docx'],
    ['https://files.norvu.cn/out/doc.md/', 'md', 'doc.md'],
    ['https://files.norvu.cn/', 'md', 'NV畅格-1700000000123.md'],
    ['https://files.norvu.cn/out/%E6%8A.pdf', 'pdf', '%E6%8A.pdf'],
    ['https://files.norvu.cn/out/..%2F..%2Fetc%2Fpasswd.txt', 'md', '..-..-etc-passwd.txt'],
    ['https://files.norvu.cn/out/%00bad%07name%7F.pdf', 'pdf', '-bad-name-.pdf'],
    ['https://files.norvu.cn/out/%20%20a%09%0A%E3%80%80b%20.pdf%20', 'pdf', 'a b .pdf'],
    ['https://files.norvu.cn/out/..', 'word', 'NV畅格-1700000000123.docx'],
    ['not a url', 'pdf', 'NV畅格-1700000000123.pdf'],
  ])('%s as %s gives %s', (url, format, name) => {
    expect(outputFileName(url, format)).toBe(name);
  });
});

it.each([
  ['/home/u/文档', '/home/u/Downloads', '/home/u/文档'],
  [null, '/home/u/Downloads', '/home/u/Downloads'],
  ['', '', '默认下载目录'],
  [null, null, '默认下载目录'],
])('dirLabel(%s, %s) is %s', (chosen, fallback, label) => {
  expect(dirLabel(chosen, fallback)).toBe(label);
});

const FILE = 'https://files.norvu.cn/out/%E6%8A%A5%E5%91%8A.docx';
const fileBytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7) & 255);
const ok = (url = FILE) => ({ json: { success: true, code: 0, message: 'ok', data: { url } } });

interface World {
  ipc: FakeIpc;
  requests: FakeRequest[];
  saves: { fileName: string; bytes: Uint8Array; downloadDir: string | null }[];
}

function world(
  answer: (req: FakeRequest) => FakeReply | Promise<FakeReply>,
  file: (req: FakeRequest) => FakeReply | Promise<FakeReply> = () => ({ bytes: fileBytes(300) }),
  settings: Record<string, unknown> = { downloadDir: '/home/u/文档' },
): World {
  const ipc = installFakeIpc();
  fakeStore(ipc, { 'settings.json': settings });
  const http = fakeHttp(ipc, (req) => (req.url.startsWith('https://www.norvu.cn/') ? answer(req) : file(req)));
  const saves: World['saves'] = [];
  let n = 0;
  ipc.answer('save_downloaded_file', (args) => {
    const a = { ...(args as World['saves'][number]) };
    a.bytes = http.savedBytes(a.bytes)!;
    saves.push(a);
    const fileName = n++ === 0 ? a.fileName : a.fileName.replace(/(\.[^.]+)$/, ` (${n - 1})$1`);
    return { fileName, path: `${a.downloadDir ?? '/home/u/Downloads'}/${fileName}` };
  });
  return { ipc, requests: http.requests, saves };
}

describe('useConvert', () => {
  it.each<[FormatKey, string]>([
    ['word', '/v11/convert-to-word'],
    ['pdf', '/v11/convert-to-pdf'],
    ['excel', '/v11/convert-to-excel'],
    ['image', '/v11/convert-to-image'],
    ['md', '/v11/convert-to-md'],
  ])('converts to %s through %s, saves the bytes into the stored folder and reports it', async (format, path) => {
    const w = world(() => ok());
    const { result } = renderHook(() => useConvert());
    await act(() => result.current.convert({ answer: '# 标题', format, templateId: null }));
    const [request, download] = w.requests;
    expect(request.url).toBe(`https://www.norvu.cn${path}`);
    expect(request.headers.authorization).toBe('Bearer tok');
    expect(request.body).toBe('{"answer":"# 标题","channel":"desktop"}');
    expect(download).toMatchObject({ url: FILE, method: 'GET' });
    expect(download.headers.authorization).toBeUndefined();
    expect(w.saves).toEqual([{ fileName: '报告.docx', bytes: fileBytes(300), downloadDir: '/home/u/文档' }]);
    expect(w.saves[0].bytes).toBeInstanceOf(Uint8Array);
    expect(result.current).toMatchObject({
      status: 'success', error: null, insufficientQuota: false, downloadIssue: null,
      result: { fileName: '报告.docx', path: '/home/u/文档/报告.docx' },
    });
    expect(tracked).toEqual([['desktop_convert', { format }], ['desktop_convert_success', { format }]]);
  });

  it('sends the template as the third key and saves into a given or the default folder', async () => {
    const w = world(() => ok(), () => ({ bytes: new Uint8Array() }));
    const { result } = renderHook(() => useConvert());
    await act(() => result.current.convert({ answer: 'a', format: 'pdf', templateId: 'tpl-9', downloadDir: '/tmp/out' }));
    await act(() => result.current.convert({ answer: 'a', format: 'pdf', templateId: 12, downloadDir: null }));
    expect(w.requests[0].body).toBe('{"answer":"a","channel":"desktop","templateId":"tpl-9"}');
    expect(w.requests[2].body).toBe('{"answer":"a","channel":"desktop","templateId":12}');
    expect(w.saves.map((s) => [s.downloadDir, s.bytes.length])).toEqual([['/tmp/out', 0], [null, 0]]);
    expect(result.current.result?.fileName).toBe('报告 (1).docx');
  });

  it('does nothing while signed out', async () => {
    session.token = '';
    const w = world(() => ok());
    const { result } = renderHook(() => useConvert());
    await act(() => result.current.convert({ answer: 'a', format: 'word', templateId: null }));
    expect(w.requests).toEqual([]);
    expect(tracked).toEqual([]);
    expect(result.current.status).toBe('idle');
  });

  const envelope = (over: object) => ({ json: { success: false, code: 1, message: null, data: null, ...over } });

  it.each<[string, FakeReply, object, string]>([
    ['quota used up', envelope({ code: 4003, message: '额度不足' }), { error: null, insufficientQuota: true }, 'quota'],
    ['a failure with a message', envelope({ message: '内容过长' }), { error: '内容过长' }, 'server'],
    ['a failure without a message', envelope({}), { error: '转换失败，请重试' }, 'server'],
    ['success without a URL', envelope({ success: true, code: 0, message: '无文件', data: {} }), { error: '无文件' }, 'server'],
    ['success with an empty URL', envelope({ success: true, code: 0, data: { url: '' } }), { error: '转换失败，请重试' }, 'server'],
    ['an envelope that is no object', { json: [1, 2] }, { error: '转换失败，请重试' }, 'server'],
    ['a 502 with a JSON envelope', { status: 502, ...envelope({ message: '服务繁忙' }) }, { error: '服务繁忙' }, 'server'],
    ['a 500 page', { status: 500, text: '<html>Internal</html>' }, { error: '网络请求失败，请检查网络后重试' }, 'network'],
    ['malformed JSON', { text: '{"success": tru' }, { error: '网络请求失败，请检查网络后重试' }, 'network'],
    ['no connection', { fail: 'connection refused' }, { error: '网络请求失败，请检查网络后重试' }, 'network'],
  ])('%s', async (_name, reply, fields, reason) => {
    const w = world(() => reply);
    const { result } = renderHook(() => useConvert());
    await act(() => result.current.convert({ answer: 'a', format: 'excel', templateId: null }));
    expect(result.current).toMatchObject({ status: 'error', result: null, downloadIssue: null, insufficientQuota: false, ...fields });
    expect(w.saves).toEqual([]);
    expect(tracked.at(-1)).toEqual(['desktop_convert_fail', { format: 'excel', reason }]);
  });

  it.each<[string, string, (w: World) => void, FakeReply]>([
    ['the file answers 404', FILE, () => {}, { status: 404, text: 'gone' }],
    [
      'the file lies outside the permitted scope',
      'https://evil.example.com/x.docx',
      () => {},
      { fail: 'url not allowed on the configured scope: https://evil.example.com/x.docx' },
    ],
    ['the save is refused', FILE, (w) => w.ipc.answer('save_downloaded_file', { err: '磁盘已满' }), { bytes: fileBytes(3) }],
  ])('a produced file that cannot be saved because %s is a download failure', async (_name, url, tweak, file) => {
    const w = world(() => ok(url), () => file);
    tweak(w);
    const { result } = renderHook(() => useConvert());
    await act(() => result.current.convert({ answer: 'a', format: 'word', templateId: null }));
    expect(result.current).toMatchObject({
      status: 'error', error: '文件已生成，但下载失败', result: null, insufficientQuota: false,
      downloadIssue: { url, format: 'word' },
    });
    expect(tracked.at(-1)).toEqual(['desktop_convert_fail', { format: 'word', reason: 'download' }]);
  });

  it('retries a failed download into the stored folder, without a usage event; a failed retry keeps the issue', async () => {
    let fileReply: FakeReply = { status: 503, text: 'busy' };
    const w = world(() => ok(), () => fileReply);
    const { result } = renderHook(() => useConvert());
    await act(() => result.current.convert({ answer: 'a', format: 'md', templateId: null, downloadDir: '/tmp/elsewhere' }));
    expect(result.current.downloadIssue).toEqual({ url: FILE, format: 'md' });
    const events = tracked.length;

    await act(() => result.current.retryDownload());
    expect(result.current).toMatchObject({ status: 'error', error: '文件已生成，但下载失败', downloadIssue: { url: FILE } });

    fileReply = { bytes: fileBytes(10) };
    let retry!: Promise<void>;
    act(() => void (retry = result.current.retryDownload()));
    expect(result.current).toMatchObject({ status: 'loading', error: '文件已生成，但下载失败', downloadIssue: { url: FILE } });
    await act(() => retry);
    expect(result.current).toMatchObject({ status: 'success', error: null, downloadIssue: null, result: { fileName: '报告.docx' } });
    expect(w.saves.map((s) => s.downloadDir)).toEqual(['/home/u/文档']);
    expect(tracked.length).toBe(events);
    // Only the two file requests went out again, never a second conversion.
    expect(w.requests.filter((r) => r.url.includes('/v11/')).length).toBe(1);
  });

  it('goes back to idle 1500 ms after a success, keeping the result; a conversion started before then stays loading', async () => {
    vi.useFakeTimers();
    let hold: ((r: FakeReply) => void) | null = null;
    world((req) => (req.body!.includes('second') ? new Promise((resolve) => (hold = resolve)) : ok()));
    const { result } = renderHook(() => useConvert());
    await act(() => result.current.convert({ answer: 'first', format: 'word', templateId: null }));
    act(() => void vi.advanceTimersByTime(1499));
    expect(result.current.status).toBe('success');
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current).toMatchObject({ status: 'idle', result: { fileName: '报告.docx' } });

    await act(() => result.current.convert({ answer: 'first', format: 'word', templateId: null }));
    act(() => void vi.advanceTimersByTime(1000));
    let second!: Promise<void>;
    act(() => void (second = result.current.convert({ answer: 'second', format: 'word', templateId: null })));
    await act(async () => void (await vi.advanceTimersByTimeAsync(5000)));
    expect(result.current).toMatchObject({ status: 'loading', result: null });
    await act(async () => {
      hold!(ok());
      await second;
    });
    expect(result.current.status).toBe('success');
    act(() => result.current.clearResult());
    expect(result.current).toMatchObject({ status: 'success', result: null });
    act(() => result.current.reset());
    expect(result.current).toMatchObject({ status: 'idle', error: null, result: null, downloadIssue: null });
  });

  it('two conversions at once save one file each; each writes its outcome when it arrives', async () => {
    const held: ((r: FakeReply) => void)[] = [];
    const w = world(() => new Promise((resolve) => held.push(resolve)));
    const { result } = renderHook(() => useConvert());
    let a!: Promise<void>;
    let b!: Promise<void>;
    act(() => {
      a = result.current.convert({ answer: 'a', format: 'word', templateId: null });
      b = result.current.convert({ answer: 'b', format: 'pdf', templateId: null });
    });
    await vi.waitFor(() => expect(held).toHaveLength(2));
    await act(async () => {
      held[1](ok('https://oss.norvu.cn/b.pdf'));
      await b;
    });
    expect(result.current.result?.fileName).toBe('b.pdf');
    await act(async () => {
      held[0]({ json: { success: false, code: 4003, message: '额度不足', data: null } });
      await a;
    });
    expect(w.saves.map((s) => s.fileName)).toEqual(['b.pdf']);
    expect(result.current).toMatchObject({ status: 'error', insufficientQuota: true, result: null });
  });
});

describe('downloadAndSave', () => {
  it.each<[string, Record<string, unknown>, [] | [string | null], string | null]>([
    ['no folder argument: the stored folder', { downloadDir: '/srv/docs' }, [], '/srv/docs'],
    ['no folder argument and a blank stored folder: the default', { downloadDir: '   ' }, [], null],
    ['no folder argument and none stored: the default', {}, [], null],
    ['null: the default, whatever is stored', { downloadDir: '/srv/docs' }, [null], null],
    ['a folder: that folder', { downloadDir: '/srv/docs' }, ['/mnt/x'], '/mnt/x'],
  ])('%s', async (_name, settings, folder, expected) => {
    const w = world(() => ok(), () => ({ bytes: fileBytes(4) }), settings);
    await expect(downloadAndSave(FILE, 'word', ...folder)).resolves.toMatchObject({ fileName: '报告.docx' });
    expect(w.saves[0].downloadDir).toBe(expected);
  });

  it('uses the default folder when the settings cannot be read', async () => {
    const w = world(() => ok());
    w.ipc.answer('store.load', { err: 'unreadable' });
    await downloadAndSave(FILE, 'word');
    expect(w.saves[0].downloadDir).toBeNull();
  });

  it('leaves the downloaded body native: the save takes it by its id, the page never reads it', async () => {
    const big = fileBytes(8 * 1024 * 1024);
    const w = world(() => ok(), () => ({ bytes: big }));
    await downloadAndSave(FILE, 'word', null);
    const save = w.ipc.calls.find((c) => c.cmd === 'save_downloaded_file');
    expect(save?.args).toEqual({ fileName: '报告.docx', bytes: { fetchedBody: expect.any(Number) }, downloadDir: null });
    expect(w.ipc.calls.map((c) => c.cmd)).not.toContain('http.fetch_read_body');
    expect(w.saves[0].bytes).toBe(big);
  });
});
