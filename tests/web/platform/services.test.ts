import { describe, expect, it } from 'vitest';
import { AppWindow, Store, fetch, getCurrentWindow, homeDir, openUrl, saveResponseBody } from '../../../web/src/platform';
import { base64ToBytes, bytesToBase64 } from '../../../web/src/platform/bytes';
import { installLinkHandler, resetLinkHandlerForTests } from '../../../web/src/platform/shell';
import { installFakeIpc } from '../fakeIpc';

// A store the fake keeps in memory, answering the native operations by name.
function fakeStoreBackend() {
  const files = new Map<string, Map<string, unknown>>();
  const of = (args: object | undefined) => {
    const { path } = args as { path: string };
    const store = files.get(path);
    if (!store) throw `store ${path} is not loaded`;
    return store;
  };
  return {
    files,
    answers: {
      'store.load': (args: object | undefined) => {
        const { path } = args as { path: string };
        if (!files.has(path)) files.set(path, new Map());
        return path;
      },
      'store.get_store': (args: object | undefined) => (files.has((args as { path: string }).path) ? (args as { path: string }).path : null),
      'store.set': (args: object | undefined) => void of(args).set((args as { key: string }).key, (args as { value: unknown }).value),
      'store.get': (args: object | undefined) => {
        const { key } = args as { key: string };
        const store = of(args);
        return store.has(key) ? [store.get(key), true] : [null, false];
      },
      'store.keys': (args: object | undefined) => [...of(args).keys()],
      'store.delete': (args: object | undefined) => of(args).delete((args as { key: string }).key),
      'store.save': () => null,
    },
  };
}

describe('Store', () => {
  it('opens by file name and passes that name with every operation', async () => {
    const backend = fakeStoreBackend();
    const ipc = installFakeIpc({ answers: backend.answers });
    const store = await Store.load('settings.json');
    await store.set('quickFormat', 'pdf');
    await store.set('nothing', undefined);
    await expect(store.get('quickFormat')).resolves.toBe('pdf');
    // A stored null is a value; a missing key is undefined.
    await expect(store.get('nothing')).resolves.toBeNull();
    await expect(store.get('missing')).resolves.toBeUndefined();
    await expect(store.keys()).resolves.toEqual(['quickFormat', 'nothing']);
    await expect(store.delete('quickFormat')).resolves.toBe(true);
    await store.save();
    expect(ipc.calls.map((c) => c.cmd)).toEqual([
      'store.load', 'store.set', 'store.set', 'store.get', 'store.get', 'store.get', 'store.keys', 'store.delete', 'store.save',
    ]);
    expect(ipc.calls.every((c) => (c.args as { path: string }).path === 'settings.json')).toBe(true);
    expect(ipc.calls[2].args).toEqual({ path: 'settings.json', key: 'nothing', value: null });
  });

  it('a store that cannot be opened rejects with the native text; get gives null for an unopened one', async () => {
    installFakeIpc({ answers: { 'store.load': { err: 'store file x is a folder' }, 'store.get_store': { ok: null } } });
    await expect(Store.load('settings.json')).rejects.toBe('store file x is a folder');
    await expect(Store.get('settings.json')).resolves.toBeNull();
  });
});

describe('fetch', () => {
  const meta = { status: 201, statusText: 'Created', url: 'https://www.norvu.cn/v11/x', headers: [['content-type', 'application/json']], rid: 4 };

  it('sends method, headers and body, and reads the body as bytes', async () => {
    const body = new TextEncoder().encode(JSON.stringify({ success: true, data: '模板' }));
    const ipc = installFakeIpc({
      answers: { 'http.fetch': { ok: 4 }, 'http.fetch_send': { ok: meta }, 'http.fetch_read_body': { ok: body } },
    });
    const response = await fetch('https://www.norvu.cn/v11/x', {
      method: 'post',
      headers: { Authorization: 'Bearer t' },
      body: JSON.stringify({ a: 1 }),
    });
    expect(response.ok).toBe(true);
    expect(response.status).toBe(201);
    expect(response.headers.get('Content-Type')).toBe('application/json');
    await expect(response.json()).resolves.toEqual({ success: true, data: '模板' });
    expect([...(await response.bytes())]).toEqual([...body]);
    expect(ipc.calls[0]).toEqual({
      cmd: 'http.fetch',
      args: {
        url: 'https://www.norvu.cn/v11/x',
        method: 'POST',
        headers: [['Authorization', 'Bearer t'], ['content-type', 'text/plain;charset=UTF-8']],
        body: '{"a":1}',
      },
    });
    expect(ipc.calls.slice(1)).toEqual([
      { cmd: 'http.fetch_send', args: { rid: 4 } },
      { cmd: 'http.fetch_read_body', args: { rid: 4 } },
    ]);
  });

  it('binary bodies go as base64 and an HTTP error status still resolves', async () => {
    const ipc = installFakeIpc({
      answers: { 'http.fetch': { ok: 1 }, 'http.fetch_send': { ok: { ...meta, status: 500 } }, 'http.fetch_read_body': { ok: new Uint8Array() } },
    });
    const response = await fetch('https://files.norvu.cn/a', { method: 'PUT', body: new Uint8Array([0, 255, 7]) });
    expect(response.ok).toBe(false);
    expect((ipc.calls[0].args as { bodyBase64: string }).bodyBase64).toBe('AP8H');
  });

  it('the body comes in one piece: the first bytes() is it, later reads are copies', async () => {
    const body = new Uint8Array([1, 2, 3]);
    installFakeIpc({ answers: { 'http.fetch': { ok: 2 }, 'http.fetch_send': { ok: meta }, 'http.fetch_read_body': { ok: body } } });
    const response = await fetch('https://files.norvu.cn/a.pdf');
    const first = await response.bytes();
    expect(first).toBe(body);
    first[0] = 9;
    const second = await response.arrayBuffer();
    expect([...new Uint8Array(second)]).toEqual([9, 2, 3]);
    expect(second).not.toBe(body.buffer);
  });

  it('a body answer that is not bytes rejects its read', async () => {
    installFakeIpc({ answers: { 'http.fetch': { ok: 3 }, 'http.fetch_send': { ok: meta }, 'http.fetch_read_body': { ok: 'AP8H' } } });
    const response = await fetch('https://files.norvu.cn/a.pdf');
    await expect(response.bytes()).rejects.toThrow('not bytes');
  });

  it('a body nobody read is saved natively by its id and is gone for the page; a read one goes as its bytes', async () => {
    const saved = { fileName: 'a.pdf', path: '/d/a.pdf' };
    const ipc = installFakeIpc({
      answers: {
        'http.fetch': { ok: 4 },
        'http.fetch_send': { ok: meta },
        'http.fetch_read_body': { ok: new Uint8Array([5, 6]) },
        save_downloaded_file: { ok: saved },
      },
    });
    const unread = await fetch('https://files.norvu.cn/a.pdf');
    await expect(saveResponseBody(unread, 'a.pdf', '/d')).resolves.toEqual(saved);
    expect(ipc.calls.slice(2)).toEqual([
      { cmd: 'save_downloaded_file', args: { fileName: 'a.pdf', bytes: { fetchedBody: 4 }, downloadDir: '/d' } },
    ]);
    await expect(unread.text()).rejects.toThrow('handed to the native side');

    const read = await fetch('https://files.norvu.cn/a.pdf');
    await read.text();
    await saveResponseBody(read, 'a.pdf', null);
    expect(ipc.calls.at(-1)).toEqual({
      cmd: 'save_downloaded_file',
      args: { fileName: 'a.pdf', bytes: new Uint8Array([5, 6]), downloadDir: null },
    });
  });

  it('a refused URL rejects with the scope text and sends nothing further', async () => {
    const refusal = 'url not allowed on the configured scope: https://example.com/';
    const ipc = installFakeIpc({ answers: { 'http.fetch': { err: refusal } } });
    await expect(fetch('https://example.com/')).rejects.toBe(refusal);
    expect(ipc.calls.map((c) => c.cmd)).toEqual(['http.fetch']);
  });

  it('an abort cancels the native request and rejects with AbortError', async () => {
    let release: (v: unknown) => void = () => {};
    const ipc = installFakeIpc({
      answers: {
        'http.fetch': { ok: 9 },
        'http.fetch_send': () => new Promise((_, reject) => (release = reject)),
        'http.fetch_cancel': () => {
          release('Request canceled');
          return null;
        },
      },
    });
    const controller = new AbortController();
    const pending = fetch('https://www.norvu.cn/slow', { signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
    expect(ipc.calls.map((c) => c.cmd)).toContain('http.fetch_cancel');
  });

  it('base64 round trip of large and odd-sized byte arrays', () => {
    for (const size of [0, 1, 2, 3, 40_001]) {
      const bytes = new Uint8Array(size).map((_, i) => (i * 31) & 255);
      expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
    }
  });
});

describe('shell, path and window', () => {
  it('openUrl and the link handler for target=_blank links', async () => {
    const ipc = installFakeIpc({ answers: { 'shell.open': { ok: null } } });
    await openUrl('https://www.norvu.cn/');
    resetLinkHandlerForTests();
    installLinkHandler(document);
    document.body.innerHTML =
      '<a id="out" target="_blank" href="https://www.norvu.cn/help"><span id="inner">帮助</span></a>' +
      '<a id="same" href="https://www.norvu.cn/x">x</a><a id="js" target="_blank" href="javascript:void 0">j</a>';
    const click = (id: string) => {
      const event = new MouseEvent('click', { bubbles: true, cancelable: true });
      document.getElementById(id)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(click('inner')).toBe(true);
    expect(click('same')).toBe(false);
    expect(click('js')).toBe(false);
    expect(ipc.calls).toEqual([
      { cmd: 'shell.open', args: { path: 'https://www.norvu.cn/' } },
      { cmd: 'shell.open', args: { path: 'https://www.norvu.cn/help' } },
    ]);
  });

  it('the home folder and window operations name the native operations', async () => {
    const ipc = installFakeIpc({
      label: 'float-notify',
      answers: {
        'path.resolve_directory': { ok: '/home/u' },
        'window.outer_position': { ok: { x: 10, y: -20 } },
        'window.set_position': { ok: null },
        'window.start_dragging': { ok: null },
      },
    });
    await expect(homeDir()).resolves.toBe('/home/u');
    const win = getCurrentWindow();
    expect(win).toBeInstanceOf(AppWindow);
    await expect(win.outerPosition()).resolves.toEqual({ x: 10, y: -20 });
    await win.setPosition({ x: 10.6, y: 4.2 });
    await win.startDragging();
    expect(ipc.calls).toEqual([
      { cmd: 'path.resolve_directory', args: { directory: 'home' } },
      { cmd: 'window.outer_position', args: { label: 'float-notify' } },
      { cmd: 'window.set_position', args: { label: 'float-notify', x: 11, y: 4 } },
      { cmd: 'window.start_dragging', args: { label: 'float-notify' } },
    ]);
  });
});
