/** Dispatched on the page's window when a template was saved or deleted; stays inside this page. */
export const TEMPLATES_UPDATED_EVENT = 'norvu:templates-updated';

export function notifyTemplatesUpdated(): void {
  window.dispatchEvent(new Event(TEMPLATES_UPDATED_EVENT));
}

export type TemplateSelection = { type: 'default' } | { type: 'official'; id: string | number } | { type: 'user'; id: string | number };
