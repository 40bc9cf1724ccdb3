import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { EditContextMenu } from '../../../web/src/frame';
import { installFakeIpc, type Answer } from '../fakeIpc';

function Fields() {
  const [text, setText] = useState('hello world');
  return (
    <div>
      <EditContextMenu />
      <input aria-label="controlled" value={text} onChange={(e) => setText(e.target.value)} />
      <output data-testid="seen">{text}</output>
      <textarea aria-label="notes" defaultValue="" />
      <input aria-label="readonly" readOnly defaultValue="x" />
      <input aria-label="disabled" disabled defaultValue="x" />
      <input aria-label="check" type="checkbox" />
      <input aria-label="number" type="number" defaultValue="12" />
      <button>button</button>
      <p>plain text</p>
      <div data-testid="scroller" style={{ overflow: 'auto' }} />
    </div>
  );
}

const menu = () => document.querySelector('.edit-ctx') as HTMLElement | null;
const items = () => [...document.querySelectorAll<HTMLButtonElement>('.edit-ctx__item')];

function rightClick(el: Element, x = 40, y = 50) {
  return fireEvent.contextMenu(el, { clientX: x, clientY: y });
}

function setup(clipboard: Answer = { ok: '粘贴的' }) {
  const ipc = installFakeIpc({ answers: { read_clipboard_text: clipboard } });
  render(<Fields />);
  return ipc;
}

describe('EditContextMenu', () => {
  it('opens on a text field with its items, replacing the default menu', () => {
    setup();
    const field = screen.getByLabelText('controlled') as HTMLInputElement;
    field.setSelectionRange(0, 5);
    const notCancelled = rightClick(field);
    expect(notCancelled).toBe(false);
    expect(items().map((b) => [b.textContent, b.disabled])).toEqual([
      ['剪切', false],
      ['复制', false],
      ['粘贴', false],
      ['全选', false],
    ]);
    expect(menu()!.querySelector('.edit-ctx__sep')).not.toBeNull();
    expect(menu()!.style.left).toBe('40px');
    expect(menu()!.style.top).toBe('50px');
  });

  it('is shifted to stay inside the window at its bottom-right corner', () => {
    setup();
    rightClick(screen.getByLabelText('notes'), window.innerWidth - 1, window.innerHeight - 1);
    expect(menu()!.style.left).toBe(`${window.innerWidth - 132}px`);
    expect(menu()!.style.top).toBe(`${window.innerHeight - 152}px`);
  });

  it.each(['readonly', 'disabled', 'check', 'button', 'plain text'])('shows no menu on %s', (name) => {
    setup();
    const el = name === 'button' || name === 'plain text' ? screen.getByText(name) : screen.getByLabelText(name);
    expect(rightClick(el)).toBe(true);
    expect(menu()).toBeNull();
  });

  it('without a selection disables cut and copy; on an empty field select-all too', () => {
    setup();
    const field = screen.getByLabelText('controlled') as HTMLInputElement;
    field.setSelectionRange(3, 3);
    rightClick(field);
    expect(items().map((b) => b.disabled)).toEqual([true, true, false, false]);
    fireEvent.keyDown(document, { key: 'Escape' });
    rightClick(screen.getByLabelText('notes'));
    expect(items().map((b) => b.disabled)).toEqual([true, true, false, true]);
  });

  it('pastes over the selection and the view sees the new value', async () => {
    const ipc = setup({ ok: 'NV' });
    const field = screen.getByLabelText('controlled') as HTMLInputElement;
    field.setSelectionRange(6, 11);
    rightClick(field);
    fireEvent.click(screen.getByText('粘贴'));
    await waitFor(() => expect(screen.getByTestId('seen').textContent).toBe('hello NV'));
    expect(field.selectionStart).toBe(8);
    expect(ipc.calls.map((c) => c.cmd)).toEqual(['read_clipboard_text']);
    expect(menu()).toBeNull();
  });

  it('pastes at the end where the field has no selection to read', async () => {
    setup({ ok: '3' });
    const field = screen.getByLabelText('number') as HTMLInputElement;
    rightClick(field);
    fireEvent.click(screen.getByText('粘贴'));
    await waitFor(() => expect(field.value).toBe('123'));
  });

  it.each<[string, Answer]>([
    ['an empty clipboard', { ok: '' }],
    ['no text', { ok: null }],
    ['a failed read', { err: '剪贴板不可用' }],
  ])('paste with %s leaves the field unchanged', async (_, answer) => {
    const ipc = setup(answer);
    const field = screen.getByLabelText('controlled') as HTMLInputElement;
    rightClick(field);
    fireEvent.click(screen.getByText('粘贴'));
    await waitFor(() => expect(ipc.calls).toHaveLength(1));
    await act(async () => {});
    expect(field.value).toBe('hello world');
    expect(menu()).toBeNull();
  });

  it('select-all selects the whole text; copy and cut run the document commands', () => {
    setup();
    const exec = vi.fn(() => true);
    const original = document.execCommand;
    document.execCommand = exec;
    onTestFinished(() => {
      document.execCommand = original;
    });
    const field = screen.getByLabelText('controlled') as HTMLInputElement;
    rightClick(field);
    fireEvent.click(screen.getByText('全选'));
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 11]);
    expect(document.activeElement).toBe(field);
    for (const [label, command] of [
      ['复制', 'copy'],
      ['剪切', 'cut'],
    ]) {
      rightClick(field);
      fireEvent.click(screen.getByText(label));
      expect(exec).toHaveBeenLastCalledWith(command, false, undefined);
      expect(menu()).toBeNull();
    }
  });

  it.each<[string, (el: HTMLElement) => void]>([
    ['a press outside it', () => fireEvent.mouseDown(screen.getByText('plain text'))],
    ['a scroll in an inner area', () => fireEvent.scroll(screen.getByTestId('scroller'))],
    ['the window losing focus', () => fireEvent.blur(window)],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
  ])('closes on %s', (_, act) => {
    setup();
    rightClick(screen.getByLabelText('notes'));
    act(menu()!);
    expect(menu()).toBeNull();
  });

  it('stays open on a press inside it and swallows a right-click on itself', () => {
    setup();
    rightClick(screen.getByLabelText('notes'));
    fireEvent.mouseDown(menu()!);
    expect(rightClick(menu()!)).toBe(false);
    expect(menu()).not.toBeNull();
  });

  it('a new right-click elsewhere opens it anew with fresh flags', () => {
    setup();
    rightClick(screen.getByLabelText('notes'), 10, 10);
    const field = screen.getByLabelText('controlled');
    fireEvent.mouseDown(field);
    rightClick(field, 60, 70);
    expect(menu()!.style.left).toBe('60px');
    expect(items()[3].disabled).toBe(false);
  });
});
