import { invokeService } from './ipc';

/** Opens an address ("https://...", "mailto:...", "tel:...") in its default application. */
export async function openUrl(url: string): Promise<void> {
  await invokeService('shell.open', { path: url });
}

const LINK_PREFIXES = ['http://', 'https://', 'mailto:', 'tel:'];
let installed = false;

/**
 * Turns clicks on links with target="_blank" (or on anything inside one)
 * into `openUrl`, so they open in the browser instead of a new web view.
 * Attaches once, when the document is ready.
 */
export function installLinkHandler(doc: Document = document): void {
  if (installed) return;
  installed = true;
  const attach = () =>
    doc.addEventListener('click', (event) => {
      const target = event.target as Element | null;
      const link = target?.closest?.('a');
      if (!link || link.target !== '_blank') return;
      const href = link.getAttribute('href') ?? '';
      const url = link.href || href;
      if (!LINK_PREFIXES.some((p) => url.startsWith(p))) return;
      event.preventDefault();
      void openUrl(url).catch(() => {});
    });
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', attach, { once: true });
  else attach();
}

/** For tests: forget that the handler was installed. */
export function resetLinkHandlerForTests(): void {
  installed = false;
}
