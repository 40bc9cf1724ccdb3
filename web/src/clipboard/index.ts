// Public surface of this feature; other features import only from here.
// What the clipboard brings: the detection of answers and share links, the
// clipboard hook, the share platforms, and the parsing of a share link.
export { useClipboard } from './useClipboard';
export type { ClipboardState, UseClipboard } from './useClipboard';
export { looksLikeMarkdown, extractShareLink, linkPlatformName } from './detection';
export {
  BUILT_IN_SHARE_PLATFORMS,
  findPlatformByHost,
  findPlatformById,
  sharePlatformNames,
  mergeSharePlatforms,
  refreshSharePlatforms,
  pushShareHosts,
} from './sharePlatforms';
export type { SharePlatform } from './sharePlatforms';
export {
  extractUrl,
  isParseData,
  normalizeSegments,
  availableModes,
  platformDisplayName,
  buildConversationMarkdown,
  parsedLinkText,
  ANSWER_MODE_LABELS,
} from './linkParse';
export type { AnswerMode, Segment, ExtractUrlOutcome, ParseResult } from './linkParse';
export { useLinkParse } from './useLinkParse';
export type { LinkParseState, LinkParseStatus } from './useLinkParse';
