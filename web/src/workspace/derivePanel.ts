import type { UserInfo } from '../api';
import { availableModes, parsedLinkText } from '../clipboard';
import type { AnswerMode, LinkParseState, Segment } from '../clipboard';

export interface PanelInputs {
  content: string;
  kind: 'link' | 'markdown' | null;
  parse: LinkParseState;
  modeChoice: AnswerMode;
  editing: boolean;
  manualText: string;
  userInfo: UserInfo | null;
}

export interface PanelDerived {
  isLink: boolean;
  segments: Segment[];
  modes: AnswerMode[];
  mode: AnswerMode;
  linkText: string;
  detectedText: string;
  hasManualText: boolean;
  /** The text that is previewed, converted and copied. */
  answer: string;
  canConvert: boolean;
  canClear: boolean;
  accountName: string;
}

const EMPTY: Segment[] = [];

/** The panel's values that follow from its state on every render. */
export function derivePanel(input: PanelInputs): PanelDerived {
  const isLink = input.kind === 'link';
  const segments = isLink ? input.parse.segments : EMPTY;
  const modes = availableModes(segments);
  const mode = modes.includes(input.modeChoice) ? input.modeChoice : 'assistantOnly';
  const linkText = parsedLinkText({ ...input.parse, segments }, mode);
  const detectedText = isLink ? linkText : input.content;
  const hasManualText = input.manualText.trim() !== '';
  const answer = input.editing || hasManualText ? input.manualText : detectedText;
  let canConvert: boolean;
  if (input.editing) canConvert = hasManualText;
  else if (isLink) canConvert = input.parse.status === 'success' && answer !== '';
  else canConvert = answer !== '';
  const canClear = input.content !== '' || input.editing || input.manualText !== '';
  const username = input.userInfo?.username;
  const phone = input.userInfo?.phone;
  const accountName =
    typeof username === 'string' && username !== '' ? username : typeof phone === 'string' && phone !== '' ? phone : '';
  return { isLink, segments, modes, mode, linkText, detectedText, hasManualText, answer, canConvert, canClear, accountName };
}
