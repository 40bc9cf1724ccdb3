import { useEffect, type RefObject } from 'react';
import { openUrl } from '../../platform';

const EXTERNAL = /^(?:https?:|mailto:|tel:)/i;

/**
 * Links in the preview open in the browser; the window itself never
 * navigates. A link to a place in the text (a footnote) scrolls there.
 * `element` names the element `ref` holds, when that one can be replaced.
 */
export function usePreviewLinks(ref: RefObject<HTMLElement | null>, element?: unknown): void {
  useEffect(() => {
    const root = ref.current;
    if (!root) return;
    const onClick = (event: MouseEvent) => {
      const link = (event.target as Element | null)?.closest?.('a');
      if (!link || !root.contains(link)) return;
      event.preventDefault();
      const href = link.getAttribute('href') ?? '';
      if (href.startsWith('#')) {
        const id = decodeURIComponent(href.slice(1));
        Array.from(root.querySelectorAll('[id]'))
          .find((element) => element.id === id)
          ?.scrollIntoView({ block: 'start' });
        return;
      }
      if (EXTERNAL.test(href)) void openUrl(href).catch(() => {});
    };
    root.addEventListener('click', onClick);
    return () => root.removeEventListener('click', onClick);
  }, [ref, element]);
}
