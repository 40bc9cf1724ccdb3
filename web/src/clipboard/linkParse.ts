import { apiFetch, paths } from '../api';
import type { ParseResult } from '../api';
import { answerMessage } from '../conversion';
import { findPlatformById } from './sharePlatforms';

export type { ParseResult };

export interface Segment {
  type: 'user' | 'cot' | 'assistant';
  content: string;
}

export type AnswerMode = 'assistantOnly' | 'fullConversation' | 'withCot';

export const ANSWER_MODE_LABELS: Readonly<Record<AnswerMode, string>> = {
  assistantOnly: '仅AI回答',
  fullConversation: '完整对话',
  withCot: '含思维链',
};

export const PARSE_FAILED = '解析失败，请稍后重试';

export type ExtractUrlOutcome = { ok: true; data: ParseResult } | { ok: false; message: string };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isParseData(value: unknown): value is ParseResult {
  return isRecord(value) && typeof value.markdown === 'string' && value.markdown !== '' && typeof value.platform === 'string';
}

/** Asks the server for the conversation behind a share link. Rejects only when there is no readable answer. */
export async function extractUrl(
  url: string,
  token: string,
  onUnauthorized: () => void,
): Promise<ExtractUrlOutcome> {
  const response = await apiFetch(paths.extractUrl, { method: 'POST', body: JSON.stringify({ url }) }, token, onUnauthorized);
  if (!response.ok) return { ok: false, message: PARSE_FAILED };
  const answer: unknown = await response.json();
  if (isRecord(answer) && answer.success === true && isParseData(answer.data)) return { ok: true, data: answer.data };
  return { ok: false, message: answerMessage(answer, PARSE_FAILED) };
}

/** The turns of a parse as the page uses them; anything unusable is dropped. */
export function normalizeSegments(value: unknown): Segment[] {
  if (!Array.isArray(value)) return [];
  const segments: Segment[] = [];
  for (const item of value) {
    if (!isRecord(item) || typeof item.content !== 'string') continue;
    const type = item.type === 'user' || item.type === 'cot' ? item.type : 'assistant';
    segments.push({ type, content: item.content });
  }
  return segments;
}

export function availableModes(segments: readonly Segment[]): AnswerMode[] {
  const modes: AnswerMode[] = ['assistantOnly'];
  if (segments.some((s) => s.type === 'user')) modes.push('fullConversation');
  if (segments.some((s) => s.type === 'cot')) modes.push('withCot');
  return modes;
}

export function platformDisplayName(platform: string | null | undefined): string {
  return findPlatformById(platform)?.name ?? 'AI';
}

const TURN_SEPARATOR = '\n\n---\n\n';

/** The text of a parsed conversation in one answer mode. */
export function buildConversationMarkdown(segments: readonly Segment[], mode: AnswerMode, aiName = 'AI'): string {
  const assistantOnly = segments
    .filter((s) => s.type === 'assistant')
    .map((s) => s.content)
    .join(TURN_SEPARATOR);
  if (mode === 'assistantOnly' || !segments.some((s) => s.type === 'user')) return assistantOnly;
  let text = '';
  let first = true;
  for (const segment of segments) {
    if (segment.type === 'user') {
      if (!first) text += TURN_SEPARATOR;
      text += `### 我：\n\n${segment.content}\n\n`;
      first = false;
    } else if (segment.type === 'cot') {
      if (mode === 'withCot') text += '```thinking\n' + segment.content + '\n```\n\n';
    } else {
      if (!first) text += `### ${aiName}：\n\n`;
      text += segment.content;
      first = false;
    }
  }
  return text.trim();
}

/**
 * The text of a parsed link in one answer mode: the conversation built from
 * its segments, or the server's own Markdown when it came without segments.
 */
export function parsedLinkText(
  parse: { segments: readonly Segment[]; platform: string; markdown: string },
  mode: AnswerMode,
): string {
  return parse.segments.length > 0
    ? buildConversationMarkdown(parse.segments, mode, platformDisplayName(parse.platform))
    : parse.markdown;
}
