// stub: stands in for the workspace feature until it lands.
import type { FormatKey, SavedFile } from '../platform';

export type Status = 'idle' | 'loading' | 'success' | 'error';
export interface Segment { type: 'user' | 'cot' | 'assistant'; content: string }
export type AnswerMode = 'assistantOnly' | 'fullConversation' | 'withCot';
export interface ConvertRequest { answer: string; format: FormatKey; templateId: string | null; downloadDir?: string | null }

export function useClipboard(): {
  content: string; kind: string | null; hasNew: boolean; isLive: boolean; isReady: boolean;
  clearNew: () => void; clear: () => void;
} { throw new Error('stub'); }

export function useLinkParse(
  _link: string, _isLink: boolean, _token: string | null, _onUnauthorized: () => void, _start?: boolean,
): { status: Status; markdown: string; platform: string; segments: Segment[]; error: string | null } {
  throw new Error('stub');
}

export function useConvert(): {
  status: Status; error: string | null; insufficientQuota: boolean; result: SavedFile | null;
  convert: (req: ConvertRequest) => Promise<void>; reset: () => void;
} { throw new Error('stub'); }

export function buildConversationMarkdown(_s: Segment[], _m: AnswerMode, _name?: string): string { throw new Error('stub'); }
export function platformDisplayName(_id: string | null | undefined): string { throw new Error('stub'); }
export function linkPlatformName(_text: string): string { throw new Error('stub'); }
export function dirLabel(_dir: string | null, _def: string | null): string { throw new Error('stub'); }
