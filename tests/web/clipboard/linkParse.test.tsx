import { act, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc } from '../fakeIpc';
import { fakeHttp } from '../fakeServices';
import type { FakeReply, FakeRequest } from '../fakeServices';
import {
  availableModes,
  buildConversationMarkdown,
  extractUrl,
  normalizeSegments,
  platformDisplayName,
} from '../../../web/src/clipboard/linkParse';
import type { AnswerMode, Segment } from '../../../web/src/clipboard/linkParse';
import { useLinkParse } from '../../../web/src/clipboard/useLinkParse';

const tracked = vi.hoisted(() => [] as [string, unknown][]);
vi.mock('../../../web/src/tracking', () => ({
  trackEvent: (event: string, props: unknown) => void tracked.push([event, props]),
}));
beforeEach(() => void (tracked.length = 0));

const user = (content: string): Segment => ({ type: 'user', content });
const ai = (content: string): Segment => ({ type: 'assistant', content });
const cot = (content: string): Segment => ({ type: 'cot', content });
const two = [user('Q1'), ai('A1'), user('Q2'), ai('A2')];
const withThought = [user('Q1'), cot('想一想'), ai('A1'), user('Q2'), ai('A2')];
const full = '### 我：\n\nQ1\n\n### DeepSeek：\n\nA1\n\n---\n\n### 我：\n\nQ2\n\n### DeepSeek：\n\nA2';

describe('buildConversationMarkdown', () => {
  it.each<[string, Segment[], AnswerMode, string]>([
    ['full conversation', two, 'fullConversation', full],
    ['assistant only', two, 'assistantOnly', 'A1\n\n---\n\nA2'],
    [
      'thought after the question',
      withThought,
      'withCot',
      '### 我：\n\nQ1\n\n```thinking\n想一想\n```\n\n### DeepSeek：\n\nA1\n\n---\n\n### 我：\n\nQ2\n\n### DeepSeek：\n\nA2',
    ],
    ['thought left out of the full conversation', withThought, 'fullConversation', full],
    ['no question: assistant text in every mode', [cot('想'), ai('A1'), ai('A2')], 'withCot', 'A1\n\n---\n\nA2'],
    ['an answer first has no heading', [ai('开场'), user('Q'), ai('A')], 'fullConversation', '开场\n\n---\n\n### 我：\n\nQ\n\n### DeepSeek：\n\nA'],
    ['white space trimmed at both ends', [user('  Q  '), ai('A\n\n')], 'fullConversation', '### 我：\n\n  Q  \n\n### DeepSeek：\n\nA'],
    ['nothing', [], 'fullConversation', ''],
  ])('%s', (_name, segments, mode, text) => {
    expect(buildConversationMarkdown(segments, mode, 'DeepSeek')).toBe(text);
  });

  it('names the AI "AI" by default', () => {
    expect(buildConversationMarkdown([user('Q'), ai('A')], 'fullConversation')).toBe('### 我：\n\nQ\n\n### AI：\n\nA');
  });
});

describe('segments and modes', () => {
  it.each<[string, unknown, Segment[]]>([
    ['not a list', { type: 'user', content: 'x' }, []],
    ['null', null, []],
    [
      'unusable turns dropped, other types are answers, other keys dropped',
      [
        { type: 'user', content: 'Q', extra: 1 },
        { type: 'cot', content: 7 },
        'text',
        null,
        { type: 'system', content: 'S' },
        { content: 'no type' },
        { type: 'cot', content: 'T' },
      ],
      [user('Q'), ai('S'), ai('no type'), cot('T')],
    ],
  ])('normalises %s', (_name, value, segments) => {
    expect(normalizeSegments(value)).toEqual(segments);
  });

  it.each<[Segment[], AnswerMode[]]>([
    [[ai('A')], ['assistantOnly']],
    [two, ['assistantOnly', 'fullConversation']],
    [[cot('T'), ai('A')], ['assistantOnly', 'withCot']],
    [withThought, ['assistantOnly', 'fullConversation', 'withCot']],
  ])('offers the modes of %j', (segments, modes) => {
    expect(availableModes(segments)).toEqual(modes);
  });

  it.each([
    ['deepseek', 'DeepSeek'],
    ['doubao', '豆包'],
    ['unknown', 'AI'],
    ['', 'AI'],
    [undefined, 'AI'],
  ])('shows platform %s as %s', (id, name) => {
    expect(platformDisplayName(id)).toBe(name);
  });
});

const envelope = (data: unknown, extra: object = {}) => ({ json: { success: true, code: 0, message: 'ok', data, ...extra } });
const parsed = { markdown: '# 对话', platform: 'deepseek', segments: [{ type: 'user', content: 'Q' }, { type: 'assistant', content: 'A' }] };

describe('extractUrl', () => {
  it('posts the link with the bearer and answers the data', async () => {
    const ipc = installFakeIpc();
    const http = fakeHttp(ipc, () => envelope(parsed));
    await expect(extractUrl('https://chat.deepseek.com/share/1', 'tok', () => {})).resolves.toEqual({ ok: true, data: parsed });
    expect(http.requests[0]).toMatchObject({ url: 'https://www.norvu.cn/v11/extract-url', method: 'POST' });
    expect(JSON.parse(http.requests[0].body!)).toEqual({ url: 'https://chat.deepseek.com/share/1' });
    expect(http.requests[0].headers.authorization).toBe('Bearer tok');
  });

  it.each<[string, FakeReply, string]>([
    ['a failure status', { status: 502, json: { message: '网关错误' } }, '解析失败，请稍后重试'],
    ['success false with a message', { json: { success: false, code: 1, message: '链接已失效', data: null } }, '链接已失效'],
    ['success false without a message', { json: { success: false, code: 1, message: null, data: null } }, '解析失败，请稍后重试'],
    ['empty markdown', envelope({ markdown: '', platform: 'kimi' }, { message: '内容为空' }), '内容为空'],
    ['missing markdown', envelope({ platform: 'kimi' }, { message: undefined }), '解析失败，请稍后重试'],
    ['a platform that is no text', envelope({ markdown: 'x', platform: 3 }), 'ok'],
  ])('%s is a failure answer', async (_name, reply, message) => {
    const ipc = installFakeIpc();
    fakeHttp(ipc, () => reply);
    await expect(extractUrl('https://x', '', () => {})).resolves.toEqual({ ok: false, message });
  });

  it.each<[string, FakeReply]>([
    ['no connection', { fail: 'connection refused' }],
    ['an answer that is not JSON', { text: '<html>' }],
  ])('rejects on %s', async (_name, reply) => {
    const ipc = installFakeIpc();
    fakeHttp(ipc, () => reply);
    await expect(extractUrl('https://x', '', () => {})).rejects.toBeDefined();
  });
});

describe('useLinkParse', () => {
  const link = 'https://chat.deepseek.com/share/1';
  const noop = () => {};

  function serve(handler: (req: FakeRequest) => FakeReply | Promise<FakeReply>) {
    const ipc = installFakeIpc();
    return fakeHttp(ipc, handler);
  }

  it('parses a link, normalises its turns and reports the platform', async () => {
    serve(() => envelope({ ...parsed, segments: [...parsed.segments, { type: 'cot', content: 5 }] }));
    const { result } = renderHook(() => useLinkParse(link, true, 'tok', noop));
    expect(result.current.status).toBe('loading');
    await waitFor(() => expect(result.current.status).toBe('success'));
    expect(result.current).toEqual({
      status: 'success', markdown: '# 对话', platform: 'deepseek', error: null,
      segments: [user('Q'), ai('A')],
    });
    expect(tracked).toEqual([['desktop_parse_link', { ok: true, platform: 'deepseek' }]]);
  });

  it('a failure answer shows its message and reports ok false; a failed request reports nothing', async () => {
    let reply: FakeReply = { json: { success: false, code: 1, message: '不支持的链接', data: null } };
    serve(() => reply);
    const { result, rerender } = renderHook(({ l }) => useLinkParse(l, true, '', noop), { initialProps: { l: link } });
    await waitFor(() => expect(result.current.status).toBe('error'));
    expect(result.current.error).toBe('不支持的链接');
    reply = { fail: 'offline' };
    rerender({ l: `${link}?again` });
    await waitFor(() => expect(result.current.error).toBe('解析失败，请稍后重试'));
    expect(tracked).toEqual([['desktop_parse_link', { ok: false }]]);
  });

  it('drops the outcome of an older link that answers last', async () => {
    const slow: Record<string, (r: FakeReply) => void> = {};
    const http = serve((req) => new Promise((resolve) => (slow[JSON.parse(req.body!).url] = resolve)));
    const { result, rerender } = renderHook(({ l }) => useLinkParse(l, true, '', noop), { initialProps: { l: `${link}/old` } });
    await waitFor(() => expect(Object.keys(slow)).toContain(`${link}/old`));
    rerender({ l: `${link}/new` });
    await waitFor(() => expect(Object.keys(slow)).toContain(`${link}/new`));
    await act(async () => slow[`${link}/new`](envelope({ markdown: '新', platform: 'kimi' })));
    await act(async () => slow[`${link}/old`](envelope({ markdown: '旧', platform: 'deepseek' })));
    expect(result.current).toMatchObject({ status: 'success', markdown: '新', platform: 'kimi' });
    expect(http.requests.length).toBeGreaterThanOrEqual(2);
    expect(tracked).toEqual([['desktop_parse_link', { ok: true, platform: 'kimi' }]]);
  });

  it('is idle with nothing requested for no link, no link kind or the start flag off, and clears a result at once', async () => {
    const http = serve(() => envelope(parsed));
    const { result, rerender } = renderHook(({ l, isLink, start }) => useLinkParse(l, isLink, '', noop, start), {
      initialProps: { l: '', isLink: true, start: true },
    });
    rerender({ l: link, isLink: false, start: true });
    rerender({ l: link, isLink: true, start: false });
    expect(http.requests).toHaveLength(0);
    rerender({ l: link, isLink: true, start: true });
    await waitFor(() => expect(result.current.status).toBe('success'));
    rerender({ l: link, isLink: true, start: false });
    expect(result.current).toEqual({ status: 'idle', markdown: '', platform: '', segments: [], error: null });
  });

  it('parses the same link again when the token changes', async () => {
    const http = serve(() => envelope(parsed));
    const { result, rerender } = renderHook(({ token }) => useLinkParse(link, true, token, noop), { initialProps: { token: '' } });
    await waitFor(() => expect(result.current.status).toBe('success'));
    rerender({ token: 'new' });
    expect(result.current).toMatchObject({ status: 'loading', markdown: '', platform: 'deepseek' });
    await waitFor(() => expect(result.current.status).toBe('success'));
    expect(http.requests.map((r) => r.headers.authorization)).toEqual([undefined, 'Bearer new']);
  });
});
