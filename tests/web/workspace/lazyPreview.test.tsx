import { act, render, waitFor } from '@testing-library/react';
import { Suspense } from 'react';
import { beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../fakeIpc';

// Loaded once before the tests: its first import under Vitest is slow.
beforeAll(() => import('../../../web/src/workspace/preview'));

let ipc: FakeIpc;
beforeEach(() => {
  vi.resetModules();
  ipc = installFakeIpc();
});

async function showPreview({ reminderComing }: { reminderComing: boolean }) {
  const { MarkdownPreview, letReminderGoFirst } = await import('../../../web/src/workspace/lazyPreview');
  if (reminderComing) letReminderGoFirst();
  render(
    <Suspense fallback={null}>
      <MarkdownPreview content="# 标题" />
    </Suspense>,
  );
}
const heading = () => document.querySelector('.md-preview h1');
const pause = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

it('shows the first preview at once when no reminder is coming', async () => {
  await showPreview({ reminderComing: false });
  await waitFor(() => expect(heading()?.textContent).toBe('标题'));
});

it("holds the first preview back until the reminder's first card is on screen", async () => {
  await showPreview({ reminderComing: true });
  await pause(300);
  expect(heading()).toBeNull();
  act(() => ipc.fire('float-notify-shown', null));
  await waitFor(() => expect(heading()?.textContent).toBe('标题'));
  expect(ipc.listenerCount('float-notify-shown')).toBe(0);
});

it('shows the first preview anyway when the card never comes', async () => {
  await showPreview({ reminderComing: true });
  await waitFor(() => expect(heading()?.textContent).toBe('标题'), { timeout: 5000 });
  expect(ipc.listenerCount('float-notify-shown')).toBe(0);
});
