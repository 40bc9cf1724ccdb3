// Which product page each embedded overlay shows, and how tall its frame may grow.
import { paths } from '../api';
import { SITE_ORIGIN } from '../lib';

/** Bounds of a page's reported content height; `min` absent means no lower bound. */
export interface HeightClamp {
  min?: number;
  max: number;
}

export const LOGIN_HEIGHT = { start: 420, clamp: { min: 420, max: 560 } } as const;
export const PURCHASE_HEIGHT = { start: 560, clamp: { max: 560 } } as const;
export const QUOTA_HEIGHT = { start: 420, clamp: { max: 620 } } as const;
export const INVITE_HEIGHT = { start: 560, clamp: { max: 620 } } as const;

/** A page address on the product site; the query is form-encoded in the order given. */
export function pageUrl(path: string, query: [string, string][] = []): string {
  const search = new URLSearchParams(query).toString();
  return `${SITE_ORIGIN}${path}${search ? `?${search}` : ''}`;
}

export const loginPageUrl = (deviceId: string) =>
  pageUrl(paths.pages.login, [
    ['embed', '1'],
    ['source', 'desktop'],
    ['device_id', deviceId],
  ]);

export const purchasePageUrl = (loginToken: string) =>
  pageUrl(paths.pages.purchase, [
    ['login_token', loginToken],
    ['source', 'desktop'],
  ]);

export const quotaPageUrl = () => pageUrl(paths.pages.quota);

export const invitePageUrl = (loginToken: string) =>
  pageUrl(paths.pages.invite, [
    ['login_token', loginToken],
    ['source', 'desktop'],
  ]);

export function templateEditorPageUrl(loginToken: string, templateId: TemplateId | null): string {
  const query: [string, string][] = [
    ['login_token', loginToken],
    ['source', 'desktop'],
  ];
  if (templateId !== null) query.push(['id', String(templateId)]);
  return pageUrl(paths.pages.templateEditor, query);
}

export type TemplateId = number | string;

/** The template id in the editor's open data: a number or a non-empty text, else a new template. */
export function templateIdOf(openData: unknown): TemplateId | null {
  if (typeof openData !== 'object' || openData === null) return null;
  const id = (openData as { id?: unknown }).id;
  if (typeof id === 'number' && Number.isFinite(id)) return id;
  if (typeof id === 'string' && id.trim() !== '') return id;
  return null;
}

/**
 * A reported content height within its bounds, or null when the report is not
 * a number greater than 0 (a numeric text counts; blanks and other text do not).
 */
export function clampedHeight(reported: unknown, clamp: HeightClamp): number | null {
  let value: number;
  if (typeof reported === 'number') value = reported;
  else if (typeof reported === 'string' && reported.trim() !== '') value = Number(reported);
  else return null;
  if (!Number.isFinite(value) || value <= 0) return null;
  if (clamp.min !== undefined) value = Math.max(clamp.min, value);
  return Math.min(clamp.max, value);
}
