import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { formatMoney, recordFormat } from '../../../web/src/account/recordFormat';
import { ok, renderOverlay, setupPage } from './harness';
import type { Route } from './harness';
import type { FakeReply } from '../fakeServices';

// jsdom's Blob has no stream(), which Node's Response needs to write a form's
// file part; the platform layer builds multipart bodies through Response.
if (!('stream' in Blob.prototype)) {
  Object.defineProperty(Blob.prototype, 'stream', {
    configurable: true,
    value(this: Blob) {
      return new ReadableStream({
        start: async (controller) => {
          controller.enqueue(new Uint8Array(await this.arrayBuffer()));
          controller.close();
        },
      });
    },
  });
}

const path = (req: { url: string }) => new URL(req.url).pathname;

const profileRoute = (data: Record<string, unknown>): Route => (req) =>
  path(req) === '/v11/get-user-info' ? ok({ id: 7, username: '小明', phone: '13800000000', created_date: '2025-03-08', ...data }) : undefined;

const record = (id: number) => ({
  id,
  display_name: `导出 ${id}`,
  channel: 'DeepSeek',
  convert_time: '2026-12-01 10:00',
  remote_file_name: `https://files.norvu.cn/records/r-${id}.pdf`,
});

async function openAccount(routes: Route[] = [], profile: Record<string, unknown> = {}) {
  const page = setupPage({ routes: [...routes, profileRoute(profile)] });
  const view = await renderOverlay('account');
  await screen.findByText('小明');
  return { page, view, user: userEvent.setup() };
}

async function chooseAvatar(bytes: number, type: string) {
  const file = new File([new Uint8Array(bytes)], type === 'image/png' ? 'a.png' : 'a.webp', { type });
  const input = screen.getByTestId('avatar-input') as HTMLInputElement;
  await act(async () => fireEvent.change(input, { target: { files: [file] } }));
}

describe('the profile tab', () => {
  it('shows the profile and merges it into the session; without membership data the free card', async () => {
    await openAccount();
    expect(screen.getByText('ID: 7')).toBeTruthy();
    expect(screen.getByText('当前为免费版')).toBeTruthy();
    expect(screen.getByRole('button', { name: /立即升级/ })).toBeTruthy();
    expect(screen.queryByText('我的成就')).toBeNull();
    expect(screen.getByText('2025-03-08')).toBeTruthy();
    expect(screen.getByRole('button', { name: '关闭' })).toBeTruthy();
  });

  it('opens the purchase page from the upgrade button', async () => {
    const { view, user } = await openAccount();
    await user.click(screen.getByRole('button', { name: /立即升级/ }));
    expect(view.openName()).toBe('purchase');
  });

  it('signs out in every window and closes', async () => {
    const { page, view, user } = await openAccount();
    await user.click(screen.getByRole('button', { name: '退出登录' }));
    await waitFor(() => expect(view.openName()).toBe('none'));
    expect(page.store.saved.get('auth.json')).toEqual({ device_id: 'desktop_test' });
    expect(page.ipc.emitted).toContainEqual({ event: 'auth-changed', payload: { token: '' } });
  });

  it('hides the upgrade button for a lifetime member and shows the achievements', async () => {
    await openAccount([], { account_view_data: { memberType: 'lifetime', titleText: '终身会员', convertedCount: 12, savedHours: 3 } });
    expect(screen.getByText('终身会员')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /立即升级/ })).toBeNull();
    expect(screen.getByText('我的成就')).toBeTruthy();
  });

  it.each([
    ['张', '用户名长度应在2-20个字符之间'],
    ['a_b', '用户名只能包含中文、英文字母和数字'],
    ['a b', '用户名只能包含中文、英文字母和数字'],
    ['ａｂ', '用户名只能包含中文、英文字母和数字'],
  ])('refuses the name %j before sending', async (name, text) => {
    const { page, user } = await openAccount();
    await user.click(screen.getByRole('button', { name: '修改用户名' }));
    const input = screen.getByLabelText('新用户名');
    await user.clear(input);
    await user.type(input, `${name}{Enter}`);
    expect(screen.getByRole('status').textContent).toBe(text);
    expect(screen.getByLabelText('新用户名')).toBeTruthy();
    expect(page.apiCalls()).not.toContain('/v11/update-username');
  });

  it('closes without a request for the current name, and sends a trimmed new one', async () => {
    let sent: unknown;
    const { page, user } = await openAccount([
      (req) => (path(req) === '/v11/update-username' ? ((sent = JSON.parse(req.body!)), ok(null, { message: '已修改' })) : undefined),
    ]);
    await user.click(screen.getByRole('button', { name: '修改用户名' }));
    await user.type(screen.getByLabelText('新用户名'), '{Enter}');
    expect(screen.queryByLabelText('新用户名')).toBeNull();
    expect(page.apiCalls()).not.toContain('/v11/update-username');

    await user.click(screen.getByRole('button', { name: '修改用户名' }));
    await user.clear(screen.getByLabelText('新用户名'));
    await user.type(screen.getByLabelText('新用户名'), '  小红Red2  {Enter}');
    expect(await screen.findByText('已修改')).toBeTruthy();
    expect(sent).toEqual({ new_username: '小红Red2' });
    expect(screen.getByText('小红Red2')).toBeTruthy();
  });

  it('an Escape over the name field closes both the edit menu and the overlay', async () => {
    setupPage({ routes: [profileRoute({})] });
    const view = await renderOverlay('account', undefined, { editMenu: true });
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: '修改用户名' }));
    const field = screen.getByLabelText('新用户名');
    fireEvent.contextMenu(field, { clientX: 40, clientY: 50 });
    expect(screen.getByRole('menu')).toBeTruthy();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(view.openName()).toBe('none');
  });

  it.each<[string, number, string, string | null]>([
    ['a PNG of exactly 2 MB is sent', 2_097_152, 'image/png', '头像修改成功'],
    ['one byte more is refused', 2_097_153, 'image/png', '图片大小不能超过2MB'],
    ['a WebP is refused', 100, 'image/webp', '请选择 JPG、PNG 或 GIF 图片'],
  ])('%s', async (_, size, type, text) => {
    const { page } = await openAccount([
      (req) => (path(req) === '/v11/upload-avatar' ? ok({ avatar: 'https://files.norvu.cn/a.png' }) : undefined),
    ]);
    await chooseAvatar(size, type);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(text));
    const upload = page.http.requests.find((r) => path(r) === '/v11/upload-avatar');
    if (size <= 2_097_152 && type === 'image/png') {
      expect(upload!.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
      expect(upload!.body).toContain('name="avatar"');
      expect(upload!.bytes!.length).toBeGreaterThan(size);
      expect((screen.getByRole('img') as HTMLImageElement).src).toBe('https://files.norvu.cn/a.png');
    } else {
      expect(upload).toBeUndefined();
    }
  });

  it.each<[string, FakeReply, string]>([
    ['refuses it', ok(null, { success: false, message: '头像未通过审核' }), '头像未通过审核'],
    ['answers without an address', ok({}, { message: '' }), '头像上传失败，请重试'],
    ['fails', { status: 500, json: {} }, '网络开小差了，请重试'],
    ['cannot be reached', { fail: 'offline' }, '网络开小差了，请重试'],
  ])('shows an error when the server %s, and the avatar can be chosen again', async (_, reply, text) => {
    await openAccount([(req) => (path(req) === '/v11/upload-avatar' ? reply : undefined)]);
    await chooseAvatar(10, 'image/png');
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(text));
    expect((screen.getByRole('button', { name: '修改头像' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('the lists', () => {
  const lists: Route = (req) => {
    const url = new URL(req.url);
    const page = Number(url.searchParams.get('page'));
    if (url.pathname === '/v11/my-convert-record') {
      const ids = page === 1 ? [...Array(20).keys()].map((i) => i + 1) : page === 2 ? [21, 22, 23] : [];
      return ok({ list: ids.map(record) });
    }
    if (url.pathname === '/v11/get-order-list') {
      return ok(page === 1 ? [{ id: 1, order_number: 'NO-1', money: 12.5 }, { id: 2, order_number: 'NO-2', money: '3' }] : []);
    }
    return undefined;
  };

  it('asks for the first page of each list only, once per opening, and offers no more', async () => {
    const { page, user } = await openAccount([lists]);
    await user.click(screen.getByRole('button', { name: /导出记录/ }));
    // A full page of 20 still ends the list: there is no paging in the view.
    expect(await screen.findByText('导出 20')).toBeTruthy();
    expect(screen.queryByText('导出 21')).toBeNull();
    await user.click(screen.getByRole('button', { name: /订单记录/ }));
    expect(await screen.findByText('¥ 12.50')).toBeTruthy();
    expect(screen.getByText('¥ 3.00')).toBeTruthy();
    expect(screen.getAllByText('订单')).toHaveLength(2);
    expect(screen.getAllByText('已支付')).toHaveLength(2);
    expect(screen.getByText('NO-1').getAttribute('title')).toBe('NO-1');
    await user.click(screen.getByRole('button', { name: /账号信息/ }));
    await user.click(screen.getByRole('button', { name: /导出记录/ }));
    await user.click(screen.getByRole('button', { name: /订单记录/ }));
    expect(screen.queryByRole('button', { name: '加载更多' })).toBeNull();
    expect(page.apiCalls().filter((c) => !c.startsWith('/v11/get-user-info'))).toEqual([
      '/v11/my-convert-record?page=1&page_size=20',
      '/v11/get-order-list?page=1',
    ]);
  });

  it('asks again when the tab comes back while its first request is still on its way', async () => {
    let answer: (reply: FakeReply) => void = () => {};
    const slow: Route = (req) =>
      path(req) === '/v11/get-order-list' ? new Promise<FakeReply>((resolve) => (answer = resolve)) : undefined;
    const { page, user } = await openAccount([slow]);
    await user.click(screen.getByRole('button', { name: /订单记录/ }));
    expect(screen.getByText('加载中…')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: /账号信息/ }));
    await user.click(screen.getByRole('button', { name: /订单记录/ }));
    await waitFor(() => expect(page.apiCalls().filter((c) => c.startsWith('/v11/get-order-list'))).toHaveLength(2));
    act(() => answer(ok([{ id: 1, order_number: 'NO-1', money: 1 }])));
    expect(await screen.findByText('NO-1')).toBeTruthy();
  });

  it('signs out on an expired session and shows the empty list; the overlay stays', async () => {
    const { page, view, user } = await openAccount([
      (req) => (path(req) === '/v11/get-order-list' || path(req) === '/v11/refresh-token' ? { status: 401, json: {} } : undefined),
    ]);
    await user.click(screen.getByRole('button', { name: /订单记录/ }));
    expect(await screen.findByText('暂无订单记录')).toBeTruthy();
    await waitFor(() => expect(page.store.saved.get('auth.json')?.token).toBeUndefined());
    expect(view.openName()).toBe('account');
  });

  it('signed out by the profile request before a tab is chosen: the lists are empty, not loading, and nothing is asked', async () => {
    const page = setupPage({
      routes: [(req) => (path(req) === '/v11/get-user-info' || path(req) === '/v11/refresh-token' ? { status: 401, json: {} } : undefined)],
    });
    const view = await renderOverlay('account');
    await waitFor(() => expect(page.store.saved.get('auth.json')?.token).toBeUndefined());
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: /订单记录/ }));
    expect(await screen.findByText('暂无订单记录')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: /导出记录/ }));
    expect(await screen.findByText('暂无导出记录')).toBeTruthy();
    expect(screen.queryByText('加载中…')).toBeNull();
    expect(page.apiCalls().filter((c) => !c.startsWith('/v11/get-user-info') && !c.startsWith('/v11/refresh-token'))).toEqual([]);
    expect(view.openName()).toBe('account');
  });

  it('downloads a past export again with one button to open it, gone after 10 s; a failed download says so', async () => {
    let fileStatus = 200;
    const file: Route = (req) => (req.url.startsWith('https://files.norvu.cn/records/') ? { status: fileStatus, bytes: new Uint8Array([1, 2, 3]) } : undefined);
    const { page, user } = await openAccount([lists, file]);
    page.ipc.answer('http.fetch_save_body', () => ({ fileName: 'r-1 (1).pdf', path: '/home/u/Downloads/r-1 (1).pdf' }));
    page.ipc.answer('open_path', { err: '打开文件失败' });
    await user.click(screen.getByRole('button', { name: /导出记录/ }));
    await screen.findByText('导出 1');
    // The page's own clock, running on with real time so the requests still go.
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      await user.click(screen.getAllByRole('button', { name: '下载' })[0]);
      const text = await screen.findByText('下载成功：r-1 (1).pdf');
      const save = page.ipc.calls.find((c) => c.cmd === 'http.fetch_save_body')!.args as { fileName: string; bytes: unknown };
      expect(save.fileName).toBe('r-1.pdf');
      const notice = text.closest('.account-notice') as HTMLElement;
      expect(within(notice).getAllByRole('button').map((b) => b.textContent)).toEqual(['打开文件']);
      // A file that cannot be opened changes nothing on screen.
      await user.click(within(notice).getByRole('button', { name: '打开文件' }));
      await waitFor(() => expect(page.ipc.calls.filter((c) => c.cmd === 'open_path')).toEqual([
        { cmd: 'open_path', args: { path: '/home/u/Downloads/r-1 (1).pdf' } },
      ]));
      expect(screen.getByText('下载成功：r-1 (1).pdf')).toBeTruthy();
      expect(page.ipc.calls.some((c) => c.cmd === 'reveal_path')).toBe(false);
      await act(() => vi.advanceTimersByTimeAsync(10_000));
      expect(screen.queryByText(/下载成功/)).toBeNull();
    } finally {
      vi.useRealTimers();
    }

    fileStatus = 404;
    await user.click(screen.getAllByRole('button', { name: '下载' })[1]);
    expect(await screen.findByText('下载失败，请稍后重试')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: '下载' })).toHaveLength(20);
  });
});

describe('record formats and amounts', () => {
  it.each([
    [{ convert_type: 'excel', remote_file_name: 'https://f/x.docx' }, 'excel'],
    [{ remote_file_name: 'https://f/notes.md' }, 'md'],
    [{ convert_type: 'markdown' }, 'md'],
    [{ convert_type: 'image', remote_file_name: 'https://f/report-pdf.png' }, 'pdf'],
    [{ convert_type: '图片' }, 'image'],
    [{ remote_file_name: 'https://f/a.XLS' }, 'excel'],
    [{}, 'word'],
  ])('%j is %s', (fields, format) => {
    expect(recordFormat(fields)).toBe(format);
  });

  it.each([
    [12.5, '¥ 12.50'],
    ['8', '¥ 8.00'],
    [0, '¥ 0.00'],
  ])('%j reads %s', (money, text) => {
    expect(formatMoney(money)).toBe(text);
  });
});
