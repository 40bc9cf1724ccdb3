import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyForOfficialAccount } from '../../../../web/src/workspace/richcopy';

const html = '<section style="x"><h2>标题</h2>\n<p>a &amp; b</p></section>';
const plain = '标题\na & b';

class FakeClipboardItem {
  constructor(readonly items: Record<string, Blob>) {}
}

afterEach(() => {
  vi.unstubAllGlobals();
  Reflect.deleteProperty(navigator, 'clipboard');
  Reflect.deleteProperty(document, 'execCommand');
});

function stubAsyncClipboard(write: (items: FakeClipboardItem[]) => Promise<void>) {
  vi.stubGlobal('ClipboardItem', FakeClipboardItem);
  Object.defineProperty(navigator, 'clipboard', { value: { write }, configurable: true });
}

// jsdom has no copy command: the page's own command is stood in for, firing the copy event as a browser does.
function stubCopyCommand(runs: boolean) {
  const data = new Map<string, string>();
  let cancelled = false;
  Object.defineProperty(document, 'execCommand', {
    configurable: true,
    value: (command: string) => {
      expect(command).toBe('copy');
      if (!runs) return false;
      const event = new Event('copy', { cancelable: true }) as ClipboardEvent;
      Object.defineProperty(event, 'clipboardData', { value: { setData: (t: string, v: string) => data.set(t, v) } });
      document.dispatchEvent(event);
      cancelled = event.defaultPrevented;
      return true;
    },
  });
  return { data, cancelled: () => cancelled };
}

describe('copyForOfficialAccount', () => {
  it('writes one clipboard item with the HTML and its plain text', async () => {
    const write = vi.fn(async () => {});
    stubAsyncClipboard(write);
    await copyForOfficialAccount(html);
    expect(write).toHaveBeenCalledTimes(1);
    const [[[item]]] = write.mock.calls as unknown as [[[FakeClipboardItem]]];
    expect(Object.keys(item.items)).toEqual(['text/html', 'text/plain']);
    expect(await item.items['text/html'].text()).toBe(html);
    expect(item.items['text/html'].type).toBe('text/html');
    expect(await item.items['text/plain'].text()).toBe(plain);
  });

  it('fails with 复制失败 when the write is refused', async () => {
    stubAsyncClipboard(async () => {
      throw new DOMException('denied', 'NotAllowedError');
    });
    await expect(copyForOfficialAccount(html)).rejects.toThrow(/^复制失败$/);
  });

  it('falls back to the copy command without the asynchronous clipboard', async () => {
    const command = stubCopyCommand(true);
    await copyForOfficialAccount(html);
    expect(Object.fromEntries(command.data)).toEqual({ 'text/html': html, 'text/plain': plain });
    expect(command.cancelled()).toBe(true);
    // The handler was for that one copy only.
    const later = new Event('copy', { cancelable: true });
    document.dispatchEvent(later);
    expect(later.defaultPrevented).toBe(false);
  });

  it('fails with 复制失败 when the copy command does not run', async () => {
    stubCopyCommand(false);
    await expect(copyForOfficialAccount(html)).rejects.toThrow(/^复制失败$/);
  });
});
