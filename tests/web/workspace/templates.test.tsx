import { act, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc } from '../fakeIpc';
import { fakeHttp } from '../fakeServices';
import type { FakeReply, FakeRequest } from '../fakeServices';
import { useTemplates } from '../../../web/src/workspace/useTemplates';
import { notifyTemplatesUpdated } from '../../../web/src/conversion/templateEvents';
import type { TemplateSelection } from '../../../web/src/conversion/templateEvents';
import { TemplatePicker } from '../../../web/src/workspace/TemplatePicker';
import type { TemplatePickerProps } from '../../../web/src/workspace/TemplatePicker';
import { useTemplateEditor } from '../../../web/src/workspace/useTemplateEditor';

const session = vi.hoisted(() => ({ token: 'tok', clearAuth: () => {} }));
const overlay = vi.hoisted(() => ({ open: (..._args: unknown[]) => {} }));
vi.mock('../../../web/src/session', () => ({ useSession: () => session }));
vi.mock('../../../web/src/frame', async (original) => ({
  ...(await original<object>()),
  useOverlay: () => ({ overlay: 'none', openData: undefined, open: overlay.open, close: () => {} }),
}));

beforeEach(() => void (session.token = 'tok'));

const list = (user: unknown, official?: unknown) => ({
  json: { success: true, code: 0, message: 'ok', data: { ...(user ? { userTemplates: user } : {}), ...(official ? { officialTemplates: official } : {}) } },
});
const mine = [{ id: 1, title: 'abc' }, { id: 2, title: '周报' }];
const official = [{ id: 'o1', name: '公文' }];

function serve(handler: (req: FakeRequest) => FakeReply | Promise<FakeReply>) {
  return fakeHttp(installFakeIpc(), handler);
}

describe('useTemplates', () => {
  it('loads both lists while signed in and again after an update in the page', async () => {
    let reply = list(mine, official);
    const http = serve(() => reply);
    const { result } = renderHook(() => useTemplates());
    await waitFor(() => expect(result.current.userTemplates).toEqual(mine));
    expect(result.current.officialTemplates).toEqual(official);
    expect(http.requests[0]).toMatchObject({ url: 'https://www.norvu.cn/v11/get-word-templates', method: 'GET' });
    expect(http.requests[0].headers.authorization).toBe('Bearer tok');

    reply = list([mine[1]]);
    act(() => notifyTemplatesUpdated());
    await waitFor(() => expect(result.current.userTemplates).toEqual([mine[1]]));
    // A missing list counts as empty.
    expect(result.current.officialTemplates).toEqual([]);
  });

  it.each<[string, FakeReply]>([
    ['success false', { json: { success: false, code: 1, message: 'x', data: null } }],
    ['a 500 page', { status: 500, text: '<html>' }],
    ['no connection', { fail: 'offline' }],
  ])('keeps the lists after %s', async (_name, failure) => {
    let reply: FakeReply = list(mine, official);
    const http = serve(() => reply);
    const { result } = renderHook(() => useTemplates());
    await waitFor(() => expect(result.current.userTemplates).toEqual(mine));
    reply = failure;
    await act(() => result.current.fetchTemplates());
    expect(http.requests).toHaveLength(2);
    expect(result.current).toMatchObject({ userTemplates: mine, officialTemplates: official });
  });

  it('sends nothing while signed out and keeps the lists after signing out; signing in loads them', async () => {
    session.token = '';
    const http = serve(() => list(mine));
    const { result, rerender } = renderHook(() => useTemplates());
    act(() => notifyTemplatesUpdated());
    await expect(result.current.deleteTemplate(1)).resolves.toBe(false);
    expect(http.requests).toHaveLength(0);
    session.token = 'tok';
    rerender();
    await waitFor(() => expect(result.current.userTemplates).toEqual(mine));
    session.token = '';
    rerender();
    expect(result.current.userTemplates).toEqual(mine);
    expect(http.requests).toHaveLength(1);
  });

  it('deletes a template only when the server says so', async () => {
    let deleteReply: FakeReply = { json: { success: true, code: 0, message: 'ok', data: null } };
    const http = serve((req) => (req.url.endsWith('/v11/delete-word-template') ? deleteReply : list(mine)));
    const { result } = renderHook(() => useTemplates());
    await waitFor(() => expect(result.current.userTemplates).toEqual(mine));

    deleteReply = { json: { success: false, code: 1, message: 'no', data: null } };
    await expect(act(() => result.current.deleteTemplate(1))).resolves.toBe(false);
    deleteReply = { fail: 'offline' };
    await expect(act(() => result.current.deleteTemplate(1))).resolves.toBe(false);
    expect(result.current.userTemplates).toEqual(mine);

    deleteReply = { json: { success: true, code: 0, message: 'ok', data: null } };
    await expect(act(() => result.current.deleteTemplate(1))).resolves.toBe(true);
    expect(result.current.userTemplates).toEqual([mine[1]]);
    const del = http.requests.filter((r) => r.url.endsWith('/v11/delete-word-template'));
    expect(del[0]).toMatchObject({ method: 'POST', body: '{"template_id":1}' });
  });
});

describe('TemplatePicker', () => {
  function renderPicker(props: Partial<TemplatePickerProps> = {}) {
    const calls = {
      onSelect: vi.fn<(s: TemplateSelection) => void>(),
      onNew: vi.fn(),
      onEdit: vi.fn(),
      onDelete: vi.fn<(id: string | number) => Promise<boolean>>(async () => true),
      onClose: vi.fn(),
    };
    render(
      <TemplatePicker officialTemplates={official} userTemplates={mine} selection={{ type: 'default' }} {...calls} {...props} />,
    );
    return calls;
  }

  it('shows the default, official and own templates and selects by click', async () => {
    const calls = renderPicker({ selection: { type: 'user', id: 2 } });
    expect(screen.getByText('选择模板')).toBeTruthy();
    expect(screen.getByText('官方模板')).toBeTruthy();
    expect(screen.getByText('我的模板')).toBeTruthy();
    const cards = screen.getAllByRole('button', { pressed: undefined }).filter((b) => b.classList.contains('template-card'));
    expect(cards.map((c) => c.textContent)).toEqual(['默认模板', '公公文', 'Aabc', '周周报']);
    expect(cards.map((c) => c.classList.contains('template-card--selected'))).toEqual([false, false, false, true]);
    expect(screen.getByTitle('abc')).toBeTruthy();
    await userEvent.click(cards[1]);
    await userEvent.click(cards[2]);
    await userEvent.click(cards[0]);
    expect(calls.onSelect.mock.calls).toEqual([[{ type: 'official', id: 'o1' }], [{ type: 'user', id: 1 }], [{ type: 'default' }]]);
    await userEvent.click(screen.getByText('新建模板'));
    await userEvent.click(screen.getByLabelText('关闭'));
    expect(calls.onNew).toHaveBeenCalledTimes(1);
    expect(calls.onClose).toHaveBeenCalledTimes(1);
  });

  it('without lists shows no sections and disables managing', () => {
    renderPicker({ officialTemplates: [], userTemplates: [] });
    expect(screen.queryByText('官方模板')).toBeNull();
    expect(screen.queryByText('我的模板')).toBeNull();
    expect((screen.getByText('管理模板') as HTMLButtonElement).disabled).toBe(true);
  });

  it('in manage mode own cards edit and delete instead of selecting; the others still select', async () => {
    const calls = renderPicker();
    await userEvent.click(screen.getByText('管理模板'));
    expect(screen.getByText('管理模式：可编辑/删除')).toBeTruthy();
    expect(screen.getByText('完成管理')).toBeTruthy();
    await userEvent.click(screen.getByText('abc'));
    expect(calls.onSelect).not.toHaveBeenCalled();
    await userEvent.click(screen.getByLabelText('编辑abc'));
    expect(calls.onEdit).toHaveBeenCalledWith(1);
    expect(calls.onSelect).not.toHaveBeenCalled();
    await userEvent.click(screen.getByText('公文'));
    expect(calls.onSelect).toHaveBeenCalledWith({ type: 'official', id: 'o1' });
    await userEvent.click(screen.getByText('完成管理'));
    expect(screen.queryByLabelText('编辑abc')).toBeNull();
  });

  it('asks before deleting, waits for the deletion and closes the question either way', async () => {
    let finish!: (ok: boolean) => void;
    const onDelete = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    renderPicker({ onDelete });
    await userEvent.click(screen.getByText('管理模板'));
    await userEvent.click(screen.getByLabelText('删除周报'));
    const question = screen.getByRole('alertdialog');
    expect(question.textContent).toContain('确定删除「周报」吗？删除后不可恢复。');
    await userEvent.click(within(question).getByText('取消'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onDelete).not.toHaveBeenCalled();

    await userEvent.click(screen.getByLabelText('删除周报'));
    await userEvent.click(screen.getByText('确认删除'));
    expect(onDelete).toHaveBeenCalledWith(2);
    const busy = screen.getByText('删除中…') as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect((screen.getByText('取消') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish(false));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByText('周报')).toBeTruthy();
  });
});

it('opens the template editor for a new and for an existing template', () => {
  const open = vi.spyOn(overlay, 'open');
  const { result } = renderHook(() => useTemplateEditor());
  result.current.openNew();
  result.current.openEdit(7);
  expect(open.mock.calls).toEqual([['templateEditor', { id: null }], ['templateEditor', { id: 7 }]]);
});
