import { useCallback } from 'react';
import { useOverlay } from '../frame';

/** Opens the template editor overlay for a new template or for one of the user's own. */
export function useTemplateEditor() {
  const { open } = useOverlay();
  const openNew = useCallback(() => open('templateEditor', { id: null }), [open]);
  const openEdit = useCallback((id: string | number) => open('templateEditor', { id }), [open]);
  return { openNew, openEdit };
}
