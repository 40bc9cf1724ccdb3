import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { OverlayProvider, useOverlay } from '../../../web/src/frame';
import type { UserInfo } from '../../../web/src/api';
import { ConvertPanel } from '../../../web/src/workspace/ConvertPanel';
import { derivePanel } from '../../../web/src/workspace/derivePanel';
import type { PanelInputs } from '../../../web/src/workspace/derivePanel';
import type { LinkParseState } from '../../../web/src/clipboard/useLinkParse';
import { installFakeIpc } from '../fakeIpc';
import type { FakeIpc } from '../fakeIpc';
import { fakeHttp, fakeStore } from '../fakeServices';
import type { FakeReply, FakeRequest } from '../fakeServices';
import { ASSISTANT_ONLY_TEXT, PARSED_CONVERSATION, SHARE_LINK } from '../shareLinks';

const session = vi.hoisted(() => ({
  token: 'tok',
  isLoggedIn: true,
  isChecking: false,
  userInfo: null as UserInfo | null,
  clearAuth: () => {},
}));
vi.mock('../../../web/src/session', () => ({ useSession: () => session }));
vi.mock('../../../web/src/tracking', () => ({ trackEvent: () => {}, trackInstallAndActive: () => {} }));

// The preview's renderer is a chunk of its own; its first import (a module
// transform under Vitest) can take longer than a wait on the page's state
// allows on a loaded machine, so it is loaded once before the tests.
beforeAll(() => import('../../../web/src/workspace/preview'));

beforeEach(() => {
  Object.assign(session, { token: 'tok', isLoggedIn: true, isChecking: false, userInfo: null });
});

describe('derived values', () => {
  const parsed = (over: Partial<LinkParseState> = {}): LinkParseState => ({
    status: 'success',
    markdown: '整理好的',
    platform: 'deepseek',
    segments: [],
    error: null,
    ...over,
  });
  const base: PanelInputs = {
    content: '# 标题',
    kind: 'markdown',
    parse: { status: 'idle', markdown: '', platform: '', segments: [], error: null },
    modeChoice: 'assistantOnly',
    editing: false,
    manualText: '',
    userInfo: null,
  };
  const turns = [
    { type: 'user' as const, content: '问' },
    { type: 'assistant' as const, content: '答' },
  ];

  it.each<[string, Partial<PanelInputs>, Partial<ReturnType<typeof derivePanel>>]>([
    ['a detected answer is the answer', {}, { isLink: false, answer: '# 标题', canConvert: true, canClear: true }],
    ['an unparsed link has nothing to convert', { content: 'https://x/s/1', kind: 'link' }, { answer: '', canConvert: false }],
    [
      'a parsed link without turns gives its markdown',
      { content: 'https://x/s/1', kind: 'link', parse: parsed() },
      { answer: '整理好的', canConvert: true, modes: ['assistantOnly'] },
    ],
    [
      'a mode the link does not offer falls back to the answers only',
      { kind: 'link', parse: parsed({ segments: [{ type: 'assistant', content: '答' }] }), modeChoice: 'fullConversation' },
      { mode: 'assistantOnly', answer: '答' },
    ],
    [
      'the whole conversation names the platform',
      { kind: 'link', parse: parsed({ segments: turns }), modeChoice: 'fullConversation' },
      { mode: 'fullConversation', answer: '### 我：\n\n问\n\n### DeepSeek：\n\n答' },
    ],
    ['a blank editor cannot convert', { editing: true, manualText: '  \n' }, { answer: '  \n', canConvert: false, canClear: true }],
    ['a kept manual text stays the answer', { manualText: '手写' }, { answer: '手写', canConvert: true }],
    ['nothing to clear', { content: '', kind: null }, { canClear: false, canConvert: false }],
    ['the user name names the account', { userInfo: { username: '小明', phone: '138' } }, { accountName: '小明' }],
    ['else the phone', { userInfo: { username: '', phone: '138' } }, { accountName: '138' }],
  ])('%s', (_name, input, expected) => {
    expect(derivePanel({ ...base, ...input })).toMatchObject(expected);
  });
});

// ---- the view against the fake bridge and server ----

interface World {
  ipc: FakeIpc;
  requests: FakeRequest[];
  saves: { fileName: string; downloadDir?: string | null }[];
}

const ok = (data: unknown) => ({ json: { success: true, code: 0, message: 'ok', data } });
const FILE = 'https://files.norvu.cn/out/report.docx';

function world(
  server: (path: string, req: FakeRequest) => FakeReply | Promise<FakeReply> | undefined = () => undefined,
): World {
  const ipc = installFakeIpc({
    answers: {
      get_latest_clipboard: { ok: null },
      get_pending_update: { ok: null },
      get_app_version: { ok: '1.0.0' },
      set_app_settings: { ok: null },
      set_ai_share_hosts: { ok: null },
      apply_convert_shortcuts: { ok: [] },
      is_autostart_enabled: { ok: false },
      get_default_download_dir: { ok: '/home/u/Downloads' },
      'path.resolve_directory': { ok: '/home/u' },
      open_path: { ok: null },
      reveal_path: { ok: null },
    },
  });
  fakeStore(ipc, { 'settings.json': { downloadDir: '/home/u/文档' } });
  const saves: World['saves'] = [];
  ipc.answer('save_downloaded_file', (args) => {
    const a = args as World['saves'][number];
    saves.push(a);
    return { fileName: a.fileName, path: `/home/u/文档/${a.fileName}` };
  });
  const { requests } = fakeHttp(ipc, (req) => {
    const path = new URL(req.url).pathname;
    const own = server(path, req);
    if (own) return own;
    if (req.url === FILE) return { bytes: new Uint8Array([1, 2, 3]) };
    if (path.startsWith('/v11/convert-to-')) return ok({ url: FILE });
    if (path === '/v11/get-word-templates') return ok({ userTemplates: [], officialTemplates: [] });
    return { status: 404, json: { success: false } };
  });
  return { ipc, requests, saves };
}

function OpenOverlay() {
  const { overlay } = useOverlay();
  return <div data-testid="overlay">{overlay}</div>;
}

const table = {
  login: () => <div>login overlay</div>,
  quota: () => <div>quota overlay</div>,
  settings: () => <div>settings overlay</div>,
};

function renderPanel() {
  return render(
    <OverlayProvider overlays={table}>
      <ConvertPanel />
      <OpenOverlay />
    </OverlayProvider>,
  );
}

const converts = (w: World) => w.requests.filter((r) => r.url.includes('/v11/convert-to-'));
const formatButton = (label: string) => screen.getByText(label).closest('button') as HTMLButtonElement;

async function detect(w: World, content: string, kind: 'markdown' | 'link') {
  await waitFor(() => expect(w.ipc.listenerCount('clipboard-detected')).toBeGreaterThan(0));
  act(() => w.ipc.fire('clipboard-detected', { content, kind }));
}

describe('the view', () => {
  it('shows only the loading line while the session is checked, and the whole panel once it ends', async () => {
    session.isChecking = true;
    world();
    const { rerender } = renderPanel();
    expect(screen.getByText('加载中…')).toBeTruthy();
    expect(screen.queryByText('导出格式')).toBeNull();
    session.isChecking = false;
    rerender(
      <OverlayProvider overlays={table}>
        <ConvertPanel />
        <OpenOverlay />
      </OverlayProvider>,
    );
    expect(await screen.findByText('导出格式')).toBeTruthy();
    expect(screen.queryByText('加载中…')).toBeNull();
  });

  it('converts a detected answer to Word and offers the saved file', async () => {
    const w = world();
    renderPanel();
    await detect(w, '# 报告\n\n| a | b |\n|---|---|\n| 1 | 2 |', 'markdown');
    await waitFor(() => expect(formatButton('Word').disabled).toBe(false));
    fireEvent.click(formatButton('Word'));
    expect(await screen.findByText('已保存')).toBeTruthy();
    expect(screen.getByText('完成')).toBeTruthy();
    expect(converts(w).map((r) => [new URL(r.url).pathname, JSON.parse(r.body!).answer])).toEqual([
      ['/v11/convert-to-word', '# 报告\n\n| a | b |\n|---|---|\n| 1 | 2 |'],
    ]);
    expect(w.saves[0]).toMatchObject({ fileName: 'report.docx', downloadDir: '/home/u/文档' });
    fireEvent.click(screen.getByText('打开文件'));
    fireEvent.click(screen.getByText('打开所在文件夹'));
    const opened = w.ipc.calls.filter((c) => c.cmd === 'open_path' || c.cmd === 'reveal_path');
    expect(opened).toEqual([
      { cmd: 'open_path', args: { path: '/home/u/文档/report.docx' } },
      { cmd: 'reveal_path', args: { path: '/home/u/文档/report.docx' } },
    ]);
  });

  it('opens the quota overlay on 4003 and leaves no error line or busy button', async () => {
    const w = world((path) => (path === '/v11/convert-to-pdf' ? { json: { success: false, code: 4003, message: '额度不足' } } : undefined));
    renderPanel();
    await detect(w, '# 答案\n\n- 正文', 'markdown');
    await waitFor(() => expect(formatButton('PDF').disabled).toBe(false));
    fireEvent.click(formatButton('PDF'));
    await waitFor(() => expect(screen.getByTestId('overlay').textContent).toBe('quota'));
    expect(screen.queryByText('额度不足')).toBeNull();
    expect(screen.queryByText('转换中')).toBeNull();
    expect(document.querySelector('.format-btn--loading, .format-btn--done, .convert-error')).toBeNull();
  });

  it.each<[string, (path: string) => FakeReply | undefined, string, boolean]>([
    ['a refusal with its message', (p) => (p === '/v11/convert-to-word' ? { json: { success: false, code: 5001, message: '内容过长' } } : undefined), '内容过长', false],
    ['a refusal without a message', (p) => (p === '/v11/convert-to-word' ? { json: { success: false, code: 5001 } } : undefined), '转换失败，请重试', false],
    ['an unreachable server', (p) => (p === '/v11/convert-to-word' ? { fail: 'connect failed' } : undefined), '网络请求失败，请检查网络后重试', false],
    ['a failed download', (p) => (p === '/out/report.docx' ? { status: 500, text: '' } : undefined), '文件已生成，但下载失败', true],
  ])('shows %s and keeps the hand-edited text', async (_name, server, text, fallback) => {
    const w = world(server);
    renderPanel();
    await detect(w, '# 原文\n\n- 一', 'markdown');
    fireEvent.click(await screen.findByText('编辑内容'));
    const editor = screen.getByLabelText('手动粘贴内容') as HTMLTextAreaElement;
    fireEvent.change(editor, { target: { value: '# 改过的\n\n手写内容' } });
    fireEvent.click(formatButton('Word'));
    const line = await screen.findByText(text);
    expect((screen.getByLabelText('手动粘贴内容') as HTMLTextAreaElement).value).toBe('# 改过的\n\n手写内容');
    expect(JSON.parse(converts(w)[0].body!).answer).toBe('# 改过的\n\n手写内容');
    expect(screen.queryByText('重试下载') !== null).toBe(fallback);
    expect(screen.queryByText('浏览器打开') !== null).toBe(fallback);
    fireEvent.click(line);
    expect(screen.queryByText(text)).toBeNull();
    expect(screen.queryByText('重试下载')).toBeNull();
  });
});

describe('share links and hotkeys', () => {
  const LINK = SHARE_LINK;
  const parsed = ok(PARSED_CONVERSATION);

  it('parses a link found at mount only on a hotkey, then converts into its format', async () => {
    const w = world((path) => (path === '/v11/extract-url' ? parsed : undefined));
    w.ipc.answer('get_latest_clipboard', { ok: { content: LINK, kind: 'link' } });
    renderPanel();
    expect(await screen.findByText('检测到分享链接，请点击解析后预览内容')).toBeTruthy();
    expect(w.requests.some((r) => r.url.includes('/v11/extract-url'))).toBe(false);
    act(() => w.ipc.fire('convert-shortcut', 'excel'));
    await waitFor(() => expect(converts(w)).toHaveLength(1));
    expect(new URL(converts(w)[0].url).pathname).toBe('/v11/convert-to-excel');
    expect(JSON.parse(converts(w)[0].body!).answer).toBe(ASSISTANT_ONLY_TEXT);
    expect(screen.getByText('内容预览 · 来自 deepseek')).toBeTruthy();
  });

  it('parses a link found at mount when the native side asks for it', async () => {
    const w = world((path) => (path === '/v11/extract-url' ? parsed : undefined));
    w.ipc.answer('get_latest_clipboard', { ok: { content: LINK, kind: 'link' } });
    renderPanel();
    await screen.findByText('解析链接');
    act(() => w.ipc.fire('auto-parse-link', null));
    expect(await screen.findByText('内容预览 · 来自 deepseek')).toBeTruthy();
    expect(screen.getAllByRole('button', { pressed: true }).map((b) => b.textContent)).toEqual(['仅AI回答']);
    expect(converts(w)).toHaveLength(0);
  });

  it('drops a waiting hotkey when the parse fails', async () => {
    const w = world((path) => (path === '/v11/extract-url' ? { json: { success: false, code: 4101, message: '链接已失效' } } : undefined));
    w.ipc.answer('get_latest_clipboard', { ok: { content: LINK, kind: 'link' } });
    renderPanel();
    await screen.findByText('解析链接');
    act(() => w.ipc.fire('convert-shortcut', 'word'));
    expect(await screen.findByText('链接已失效')).toBeTruthy();
    await act(async () => {});
    expect(converts(w)).toHaveLength(0);
  });

  it('ignores a hotkey while a conversion runs; only the clicked button reads 转换中', async () => {
    let answerWord: (reply: FakeReply) => void = () => {};
    const pending = new Promise<FakeReply>((resolve) => (answerWord = resolve));
    const w = world((path) => (path.startsWith('/v11/convert-to-') ? pending : undefined));
    renderPanel();
    await detect(w, '# 答案\n\n- 正文', 'markdown');
    await waitFor(() => expect(formatButton('Word').disabled).toBe(false));
    fireEvent.click(formatButton('Word'));
    expect(await screen.findByText('转换中')).toBeTruthy();
    expect(screen.getByText('PDF')).toBeTruthy();
    act(() => w.ipc.fire('convert-shortcut', 'pdf'));
    answerWord(ok({ url: FILE }));
    expect(await screen.findByText('已保存')).toBeTruthy();
    expect(converts(w).map((r) => new URL(r.url).pathname)).toEqual(['/v11/convert-to-word']);
  });

  it('drops a waiting hotkey when a new answer is detected before the parse ends', async () => {
    const w = world((path) => (path === '/v11/extract-url' ? new Promise<FakeReply>(() => {}) : undefined));
    w.ipc.answer('get_latest_clipboard', { ok: { content: LINK, kind: 'link' } });
    renderPanel();
    await screen.findByText('解析链接');
    act(() => w.ipc.fire('convert-shortcut', 'word'));
    expect(await screen.findByText('正在解析链接内容…')).toBeTruthy();
    await detect(w, '# 新回答\n\n- 一点', 'markdown');
    // The preview's renderer loads as a chunk of its own.
    await waitFor(() => expect(document.querySelector('.md-preview')?.textContent).toContain('一点'));
    await act(async () => {});
    expect(converts(w)).toHaveLength(0);
  });

  it('opens the sign-in overlay for a hotkey while signed out', async () => {
    Object.assign(session, { token: '', isLoggedIn: false });
    const w = world();
    renderPanel();
    await detect(w, '# 答案\n\n- 正文', 'markdown');
    expect(screen.getByText('登录后即可开始转换')).toBeTruthy();
    expect(formatButton('Word').disabled).toBe(true);
    act(() => w.ipc.fire('convert-shortcut', 'word'));
    expect(screen.getByTestId('overlay').textContent).toBe('login');
    expect(converts(w)).toHaveLength(0);
  });

  it('parses a live link at once; switching the mode after editing replaces the edited text', async () => {
    const w = world((path) => (path === '/v11/extract-url' ? parsed : undefined));
    renderPanel();
    await detect(w, LINK, 'link');
    expect(await screen.findByText('仅AI回答')).toBeTruthy();
    fireEvent.click(screen.getByText('编辑内容'));
    fireEvent.change(screen.getByLabelText('手动粘贴内容'), { target: { value: '我的改动' } });
    fireEvent.click(screen.getByText('完整对话'));
    expect((screen.getByLabelText('手动粘贴内容') as HTMLTextAreaElement).value).toBe(
      '### 我：\n\n问一\n\n### DeepSeek：\n\n答一\n\n---\n\n### 我：\n\n问二\n\n### DeepSeek：\n\n答二',
    );
  });
});

describe('clearing', () => {
  it('empties an open editor but keeps it, then drops the detected item', async () => {
    const w = world();
    renderPanel();
    await detect(w, '# 答案\n\n- 正文', 'markdown');
    fireEvent.click(await screen.findByText('编辑内容'));
    fireEvent.click(screen.getByText('清空'));
    expect((screen.getByLabelText('手动粘贴内容') as HTMLTextAreaElement).value).toBe('');
    fireEvent.click(screen.getByText('完成编辑'));
    // The preview's renderer loads as a chunk of its own.
    await waitFor(() => expect(document.querySelector('.md-preview')?.textContent).toContain('正文'));
    fireEvent.click(screen.getByText('清空'));
    expect(screen.getByText('复制回答')).toBeTruthy();
    expect(screen.queryByText('清空')).toBeNull();
  });

  it('discards a manual text when a new item is detected', async () => {
    const w = world();
    renderPanel();
    fireEvent.click(await screen.findByText('手动粘贴'));
    fireEvent.change(screen.getByLabelText('手动粘贴内容'), { target: { value: '写了一半' } });
    await detect(w, '# 新的\n\n- 内容', 'markdown');
    expect(screen.queryByLabelText('手动粘贴内容')).toBeNull();
    // The preview's renderer loads as a chunk of its own.
    await waitFor(() => expect(document.querySelector('.md-preview')?.textContent).toContain('内容'));
  });
});

describe('the update pill', () => {
  it('shows a pending update, and a failed install brings it back with the failure line', async () => {
    const w = world();
    w.ipc.answer('get_pending_update', { ok: '1.2.0' });
    w.ipc.answer('install_update', { err: 'download failed' });
    renderPanel();
    const pill = await screen.findByLabelText('发现新版本 v1.2.0，点击更新');
    act(() => w.ipc.fire('update-available', '1.3.0'));
    fireEvent.click(screen.getByLabelText('发现新版本 v1.3.0，点击更新'));
    expect(await screen.findByText('更新下载失败，请稍后重试')).toBeTruthy();
    expect(pill.textContent).toBe('新版本');
    expect(w.ipc.calls.filter((c) => c.cmd === 'install_update')).toHaveLength(1);
  });
});
