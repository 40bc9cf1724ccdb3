import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Monitor } from '../../../web/src/platform';
import { isUsableOn, parseSavedPosition, POSITION_KEY } from '../../../web/src/reminder';
import { installFakeIpc, type FakeIpc } from '../fakeIpc';
import { fakeStore } from '../fakeServices';
import { ASSISTANT_ONLY_TEXT, PARSED_CONVERSATION, SHARE_LINK } from '../shareLinks';
import { fakeProduct, type FakeProduct } from '../api/fakeProductServer';

const ANSWER = '# 标题\n\n- 第一点\n- 第二点\n';
const LINK = SHARE_LINK;
const LONG_NAME = '一份很长很长的季度经营分析报告（最终修订版）第三稿-附录与数据表.docx';

let ipc: FakeIpc;
let server: FakeProduct;
let windowState: { x: number; y: number; width: number; height: number; scale: number };

interface SetUp {
  latest?: { content: string; kind: string } | null;
  signedIn?: boolean;
  settings?: Record<string, unknown>;
}

async function mount({ latest = { content: ANSWER, kind: 'markdown' }, signedIn = true, settings = {} }: SetUp = {}) {
  vi.resetModules();
  ipc = installFakeIpc({ label: 'float-notify' });
  fakeStore(ipc, {
    'auth.json': signedIn ? { device_id: 'desktop_d', token: 'tok-A', refresh_token: 'ref-A' } : { device_id: 'desktop_d' },
    'settings.json': settings,
  });
  server = fakeProduct(ipc);
  windowState = { x: 1544, y: 932, width: 360, height: 76, scale: 1 };
  const ok = { ok: null };
  for (const cmd of ['set_app_settings', 'restore_float_notify_position', 'open_path', 'reveal_path', 'open_convert_panel'])
    ipc.answer(cmd, ok);
  ipc.answer('set_float_notify_expanded', (a) => {
    const { expanded } = a as { expanded: boolean };
    windowState.width = expanded ? 420 : 360;
    windowState.height = expanded ? 184 : 76;
    return null;
  });
  ipc.answer('get_latest_clipboard', { ok: latest });
  ipc.answer('apply_convert_shortcuts', { ok: [] });
  ipc.answer('is_autostart_enabled', { ok: false });
  ipc.answer('get_default_download_dir', { ok: '/home/u/Downloads' });
  ipc.answer('select_download_dir', { ok: '/home/u/文档' });
  ipc.answer('http.fetch_save_body', (a) => {
    const { fileName, downloadDir } = a as { fileName: string; downloadDir: string | null };
    return { fileName, path: `${downloadDir ?? '/home/u/Downloads'}/${fileName}` };
  });
  ipc.answer('window.outer_position', () => ({ x: windowState.x, y: windowState.y }));
  ipc.answer('window.outer_size', () => ({ width: windowState.width, height: windowState.height }));
  ipc.answer('window.scale_factor', () => windowState.scale);
  ipc.answer('window.set_size', (a) => void Object.assign(windowState, a));
  ipc.answer('window.set_position', (a) => void Object.assign(windowState, a));
  ipc.answer('window.hide', { ok: null });
  ipc.answer('window.start_dragging', { ok: null });
  ipc.answer('window.available_monitors', { ok: [monitor(0, 0, 1920, 1080, 1)] });
  answerConversion('word', LONG_NAME);
  const { FloatNotify } = await import('../../../web/src/reminder/FloatNotify');
  const view = render(<FloatNotify />);
  await settle();
  return view;
}

function answerConversion(format: string, fileName: string) {
  server.answer(`/v11/convert-to-${format}`, () => ({
    json: { success: true, code: 0, data: { url: `https://files.norvu.cn/out/${encodeURIComponent(fileName)}` } },
  }));
  server.answer(`/out/${encodeURIComponent(fileName)}`, () => ({ bytes: new Uint8Array([1, 2, 3]) }));
}

// The Word conversion answers only when the returned function is called.
function holdConversion() {
  let release!: () => void;
  server.answer('/v11/convert-to-word', () => new Promise((r) => (release = () => r({
    json: { success: true, data: { url: `https://files.norvu.cn/out/${encodeURIComponent(LONG_NAME)}` } },
  }))));
  return () => release();
}

function monitor(x: number, y: number, width: number, height: number, scaleFactor: number): Monitor {
  return {
    name: 'm',
    position: { x, y },
    size: { width, height },
    workArea: { position: { x, y }, size: { width, height } },
    scaleFactor,
  };
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
// In small steps: each tick's timer is set by the render that follows the previous tick.
const wait = async (ms: number) => {
  for (let left = ms; left > 0; left -= 50) await act(() => vi.advanceTimersByTimeAsync(Math.min(50, left)));
};
const calls = (cmd: string) => ipc.calls.filter((c) => c.cmd === cmd);
const countdown = () => document.querySelector('.float-notify__countdown')?.textContent ?? null;
const card = () => document.querySelector('.float-notify') as HTMLElement;
const convertButton = () => document.querySelector('.float-notify__convert') as HTMLButtonElement;
const detect = async (content: string, kind = 'markdown') => {
  await act(async () => ipc.fire('clipboard-detected', { content, kind }));
  await settle();
};
const convertRequests = () => server.requests.filter((r) => r.url.includes('/v11/convert-to-'));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the cycle and its countdown', () => {
  it('hides the window once and shows nothing when the page starts with nothing detected', async () => {
    await mount({ latest: null });
    expect(card()).toBeNull();
    expect(calls('window.hide')).toHaveLength(1);
  });

  it('counts down from 5 and hides after five seconds untouched, collapsing first', async () => {
    await mount();
    expect(screen.getByText('检测到 AI 回答，可转换为文档')).toBeTruthy();
    expect(countdown()).toBe('5s');
    expect(convertButton().textContent).toBe('转为 Word');
    await wait(4000);
    expect(countdown()).toBe('1s');
    expect(calls('window.hide')).toHaveLength(0);
    await wait(1000);
    expect(card()).toBeNull();
    expect(calls('window.hide')).toHaveLength(1);
    expect(calls('set_float_notify_expanded').at(-1)!.args).toEqual({ expanded: false, preservePosition: false });
  });

  it('holds at 3 while hovered and shows 2 a full second after the pointer leaves', async () => {
    await mount();
    await wait(2000);
    expect(countdown()).toBe('3s');
    await wait(600);
    fireEvent.mouseEnter(card());
    await wait(5000);
    expect(countdown()).toBe('3s');
    fireEvent.mouseLeave(card());
    await wait(999);
    expect(countdown()).toBe('3s');
    await wait(1);
    expect(countdown()).toBe('2s');
  });

  it.each<[string, () => void]>([
    ['the expand button', () => fireEvent.click(screen.getByLabelText('收起快捷转换选项'))],
    ['the format select', () => fireEvent.change(screen.getByLabelText('转换格式'), { target: { value: 'pdf' } })],
    ['the folder button', () => fireEvent.click(screen.getByTitle('/home/u/Downloads'))],
  ])('stops for the rest of the cycle after a use of %s', async (_, use) => {
    // The quick area is open from the start, so each control is reachable untouched.
    await mount({ settings: { showQuickOptions: true } });
    expect(countdown()).toBe('5s');
    use();
    await settle();
    expect(countdown()).toBeNull();
    await wait(10_000);
    expect(card()).not.toBeNull();
    expect(calls('window.hide')).toHaveLength(0);
  });

  it('marks every card on screen and tells the other windows of the first one only', async () => {
    await mount();
    await wait(100);
    await detect('## 另一个回答\n\n1. 一\n2. 二');
    await wait(100);
    expect(ipc.marks.filter((m) => m === 'float-notify-shown')).toHaveLength(2);
    expect(ipc.emitted.filter((e) => e.event === 'float-notify-shown')).toHaveLength(1);
  });

  it('starts a fresh cycle on a new detection: countdown back, choices and errors dropped', async () => {
    await mount({ settings: { quickFormat: 'pdf' } });
    fireEvent.click(screen.getByLabelText('展开快捷转换选项'));
    fireEvent.change(screen.getByLabelText('转换格式'), { target: { value: 'excel' } });
    server.answer('/v11/convert-to-excel', () => ({ json: { success: false, message: '服务繁忙' } }));
    fireEvent.click(convertButton());
    await settle();
    expect(screen.getByText('服务繁忙')).toBeTruthy();
    // The stored choice is back in the store; a new cycle starts from it.
    await detect('## 另一个回答\n\n1. 一\n2. 二');
    expect(countdown()).toBe('5s');
    expect(screen.queryByText('服务繁忙')).toBeNull();
    expect(screen.queryByLabelText('转换格式')).toBeNull();
    expect(convertButton().textContent).toBe('转为 Excel');
  });

  it('opens expanded with the quick-options setting and follows it while counting', async () => {
    await mount({ settings: { showQuickOptions: true } });
    expect(card().classList.contains('float-notify--expanded')).toBe(true);
    expect(calls('set_float_notify_expanded').at(-1)!.args).toMatchObject({ expanded: true });
    await act(async () => ipc.fire('quick-options-setting-changed', { enabled: false }));
    await settle();
    expect(card().classList.contains('float-notify--expanded')).toBe(false);
    expect(calls('set_float_notify_expanded').at(-1)!.args).toMatchObject({ expanded: false });
    expect(countdown()).not.toBeNull();
  });

  it('hides at once for a live share link, which goes to the main panel', async () => {
    await mount();
    await detect(LINK, 'link');
    expect(card()).toBeNull();
    expect(calls('window.hide')).toHaveLength(1);
  });
});

describe('one-click conversion', () => {
  it('converts into the quick format and folder, shows the shortened name and hides 4 s later', async () => {
    await mount({ settings: { downloadDir: '/home/u/文档' } });
    fireEvent.click(convertButton());
    fireEvent.click(convertButton());
    await settle();
    expect(convertRequests()).toHaveLength(1);
    expect(JSON.parse(convertRequests()[0].body!)).toEqual({ answer: ANSWER, channel: 'desktop' });
    expect(calls('http.fetch_save_body')).toHaveLength(1);
    expect(calls('http.fetch_save_body')[0].args).toMatchObject({ fileName: LONG_NAME, downloadDir: '/home/u/文档' });
    const saved = document.querySelector('.float-notify__message--saved') as HTMLElement;
    expect(saved.textContent).toMatch(/^已保存：.*….*\.docx$/);
    expect(saved.title).toBe(LONG_NAME);
    expect(convertButton().textContent).toBe('已保存');
    // 420 x 136 with the bottom edge where the expanded window's was.
    expect(windowState).toMatchObject({ width: 420, height: 136, y: 932 + 184 - 136 });
    await wait(3999);
    expect(card()).not.toBeNull();
    await wait(1);
    expect(card()).toBeNull();
  });

  it('opens the file, then hides, even when opening fails', async () => {
    await mount();
    ipc.answer('open_path', { err: 'no handler' });
    fireEvent.click(convertButton());
    await settle();
    fireEvent.click(screen.getByText('打开文件'));
    await settle();
    expect(calls('open_path')[0].args).toEqual({ path: `/home/u/Downloads/${LONG_NAME}` });
    expect(card()).toBeNull();
  });

  it('converts the assistant-only text of a parsed link', async () => {
    await mount({ latest: { content: LINK, kind: 'link' } });
    expect(screen.getByText('检测到 DeepSeek 分享链接，可解析转换')).toBeTruthy();
    server.answer('/v11/extract-url', () => ({ json: { success: true, data: PARSED_CONVERSATION } }));
    fireEvent.click(convertButton());
    await settle();
    expect(convertRequests()).toHaveLength(1);
    expect(JSON.parse(convertRequests()[0].body!).answer).toBe(ASSISTANT_ONLY_TEXT);
  });

  it('keeps a conversion that was running when a new detection came, and shows its file in the new cycle', async () => {
    await mount();
    const release = holdConversion();
    fireEvent.click(convertButton());
    await settle();
    await detect('## 新的回答\n\n- a\n- b');
    expect(convertButton().textContent).toBe('处理中…');
    fireEvent.click(convertButton());
    await act(async () => release());
    await settle();
    expect(convertRequests()).toHaveLength(1);
    expect(calls('http.fetch_save_body')).toHaveLength(1);
    expect(screen.getByText(/^已保存：/)).toBeTruthy();
  });

  it('closed while converting: the file is still saved once, the window stays hidden, the next cycle starts clean', async () => {
    await mount();
    const release = holdConversion();
    fireEvent.click(convertButton());
    await settle();
    fireEvent.click(screen.getByLabelText('关闭'));
    await settle();
    expect(card()).toBeNull();
    const sizesBefore = calls('window.set_size').length;
    await act(async () => release());
    await settle();
    expect(calls('http.fetch_save_body')).toHaveLength(1);
    expect(card()).toBeNull();
    expect(calls('window.set_size')).toHaveLength(sizesBefore);
    await detect('## 下一个\n\n- a\n- b');
    expect(countdown()).toBe('5s');
    expect(screen.queryByText(/^已保存：/)).toBeNull();
  });

  it('a detection while the pointer rests on the card starts a counting cycle', async () => {
    await mount();
    fireEvent.mouseEnter(card());
    await wait(2000);
    expect(countdown()).toBe('5s');
    await detect('## 又一个\n\n- a\n- b');
    await wait(1000);
    expect(countdown()).toBe('4s');
  });

  it('opens the main panel instead when signed out, and hides', async () => {
    await mount({ signedIn: false });
    fireEvent.click(convertButton());
    await settle();
    expect(calls('open_convert_panel')[0].args).toEqual({ autoParseLink: false });
    expect(convertRequests()).toHaveLength(0);
    expect(card()).toBeNull();
  });
});

describe('failure texts', () => {
  it.each<[string, () => void, string, string]>([
    ['the quota is used up', () => server.answer('/v11/convert-to-word', () => ({ json: { success: false, code: 4003 } })), '可用次数不足，请打开应用处理', '打开应用'],
    ['the server refuses with a message', () => server.answer('/v11/convert-to-word', () => ({ json: { success: false, message: '内容过长' } })), '内容过长', '转为 Word'],
    ['the server refuses silently', () => server.answer('/v11/convert-to-word', () => ({ json: { success: false } })), '转换失败，请重试', '转为 Word'],
    ['the network is down', () => server.answer('/v11/convert-to-word', () => ({ fail: 'connection refused' })), '网络请求失败，请检查网络后重试', '转为 Word'],
    ['the file cannot be downloaded', () => server.answer(`/out/${encodeURIComponent(LONG_NAME)}`, () => ({ status: 404, text: '' })), '文件已生成，但下载失败', '转为 Word'],
  ])('when %s: the text in the open quick area, no countdown, no auto-hide', async (_, arrange, text, button) => {
    await mount();
    arrange();
    fireEvent.click(convertButton());
    await settle();
    expect(document.querySelector('.float-notify__message--error')?.textContent).toBe(text);
    expect(card().classList.contains('float-notify--expanded')).toBe(true);
    expect(convertButton().textContent).toBe(button);
    await wait(20_000);
    expect(card()).not.toBeNull();
  });

  it('after the quota answer the button opens the main panel', async () => {
    await mount();
    server.answer('/v11/convert-to-word', () => ({ json: { success: false, code: 4003 } }));
    fireEvent.click(convertButton());
    await settle();
    fireEvent.click(convertButton());
    await settle();
    expect(calls('open_convert_panel')).toHaveLength(1);
    expect(convertRequests()).toHaveLength(1);
  });

  it('shows the parse failure of a link', async () => {
    await mount({ latest: { content: LINK, kind: 'link' } });
    server.answer('/v11/extract-url', () => ({ json: { success: false, message: '链接已失效' } }));
    fireEvent.click(convertButton());
    await settle();
    expect(screen.getByText('链接已失效')).toBeTruthy();
    expect(convertRequests()).toHaveLength(0);
  });
});

describe('the remembered place', () => {
  const screens = [monitor(0, 0, 1920, 1080, 1), monitor(1920, 0, 2560, 1440, 1)];
  it.each<[string, string | null, boolean]>([
    ['absent', null, false],
    ['unparsable', '{x:1', false],
    ['x as text', '{"x":"100","y":200}', false],
    ['not finite', '{"x":1e999,"y":200}', false],
    ['an array', '[100,200]', false],
    ['on the first screen', '{"x":1500,"y":900,"scaleFactor":1}', true],
    ['on the second screen', '{"x":3000,"y":1200}', true],
    ['off every screen today', '{"x":5000,"y":200,"scaleFactor":1}', false],
    ['above the screens', '{"x":100,"y":-300,"scaleFactor":1}', false],
    ['from another scale factor', '{"x":1500,"y":900,"scaleFactor":2}', false],
  ])('%s: used %s', (_, text, usable) => {
    const saved = parseSavedPosition(text);
    expect(saved !== null && isUsableOn(saved, screens, 1)).toBe(usable);
  });

  it('restores a usable place at page load and keeps it through every size request', async () => {
    localStorage.setItem(POSITION_KEY, JSON.stringify({ x: 300, y: 400, scaleFactor: 1 }));
    await mount();
    expect(calls('restore_float_notify_position')[0].args).toEqual({ x: 300, y: 400 });
    expect(calls('set_float_notify_expanded').every((c) => (c.args as { preservePosition: boolean }).preservePosition)).toBe(true);
  });

  it('sends no restore for a place off today\'s screens', async () => {
    localStorage.setItem(POSITION_KEY, JSON.stringify({ x: 4000, y: 400, scaleFactor: 1 }));
    await mount();
    expect(calls('restore_float_notify_position')).toHaveLength(0);
    expect(calls('set_float_notify_expanded')[0].args).toMatchObject({ preservePosition: false });
  });

  it('keeps each move of a dragged window and, once the drag is over, its clamped final place', async () => {
    await mount();
    const headline = screen.getByText('检测到 AI 回答，可转换为文档');
    const saved = () => JSON.parse(localStorage.getItem(POSITION_KEY) ?? 'null');
    const moveTo = async (x: number, y: number) => {
      Object.assign(windowState, { x, y });
      await act(async () => ipc.fire('window-moved', { x, y }));
    };
    ipc.answer('restore_float_notify_position', (a) => {
      const { x, y } = a as { x: number; y: number };
      Object.assign(windowState, { x: Math.min(x, 1920 - 360), y });
      return null;
    });
    // The native side's own placement is not the user's.
    await moveTo(1500, 900);
    expect(saved()).toBeNull();

    fireEvent.mouseEnter(card());
    fireEvent.mouseDown(headline, { button: 0, detail: 1, buttons: 1 });
    await settle();
    expect(calls('window.start_dragging')).toHaveLength(1);
    await moveTo(900, 500);
    expect(saved()).toEqual({ x: 900, y: 500, scaleFactor: 1 });
    await moveTo(1700, 400);
    expect(saved()).toEqual({ x: 1700, y: 400, scaleFactor: 1 });
    expect(calls('restore_float_notify_position')).toHaveLength(0);

    // The window system lets the pointer go: the first event the card hears
    // after the request is the drag's end.
    fireEvent.mouseLeave(card());
    await settle();
    expect(calls('restore_float_notify_position').map((c) => c.args)).toEqual([{ x: 1700, y: 400 }]);
    expect(saved()).toEqual({ x: 1560, y: 400, scaleFactor: 1 });
    await wait(5000);
    expect(card()).toBeNull();
    expect(calls('set_float_notify_expanded').at(-1)!.args).toEqual({ expanded: false, preservePosition: true });
  });

  it('a plain click on the headline lets the countdown go on; the pointer coming back holds it', async () => {
    await mount();
    const headline = screen.getByText('检测到 AI 回答，可转换为文档');
    fireEvent.mouseEnter(card());
    await wait(1500);
    expect(countdown()).toBe('5s');
    fireEvent.mouseDown(headline, { button: 0, detail: 1, buttons: 1 });
    fireEvent.mouseUp(headline, { button: 0, buttons: 0 });
    fireEvent.click(headline);
    await settle();
    expect(calls('window.start_dragging')).toHaveLength(1);
    // The pointer rests on the card, moving a little.
    fireEvent.mouseMove(card(), { buttons: 0 });
    await settle();
    expect(calls('restore_float_notify_position')).toHaveLength(1);
    await wait(2000);
    expect(countdown()).toBe('3s');
    fireEvent.mouseMove(card(), { buttons: 0 });
    await wait(500);
    fireEvent.mouseLeave(card());
    fireEvent.mouseEnter(card(), { buttons: 0 });
    await wait(3000);
    expect(countdown()).toBe('3s');
    fireEvent.mouseLeave(card());
    await wait(1000);
    expect(countdown()).toBe('2s');
  });

  it('keeps counting when, after a drag, the view reports an enter with the button still held', async () => {
    await mount();
    fireEvent.mouseEnter(card());
    fireEvent.mouseDown(screen.getByText('检测到 AI 回答，可转换为文档'), { button: 0, detail: 1, buttons: 1 });
    await settle();
    // The release went to the window system's drag; the view still thinks the button is down.
    fireEvent.mouseEnter(card(), { buttons: 1 });
    fireEvent.mouseMove(card(), { buttons: 1 });
    await wait(5000);
    expect(card()).toBeNull();
  });

  it('holds the countdown again on a plain move over the card', async () => {
    await mount();
    fireEvent.mouseEnter(card(), { buttons: 1 });
    fireEvent.mouseMove(card(), { buttons: 0 });
    await wait(6000);
    expect(countdown()).toBe('5s');
  });

  it.each<[string, () => void]>([
    ['a second click', () => fireEvent.mouseDown(screen.getByText('检测到 AI 回答，可转换为文档'), { button: 0, detail: 2 })],
    ['a right click', () => fireEvent.mouseDown(screen.getByText('检测到 AI 回答，可转换为文档'), { button: 2, detail: 1 })],
    ['a press on a button', () => fireEvent.mouseDown(screen.getByLabelText('关闭'), { button: 0, detail: 1 })],
  ])('starts no drag on %s', async (_, press) => {
    await mount();
    press();
    await settle();
    expect(calls('window.start_dragging')).toHaveLength(0);
  });
});
