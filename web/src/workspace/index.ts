// Public surface of this feature; other features import only from here.
export { ConvertPanel } from './ConvertPanel';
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
  ANSWER_MODE_LABELS,
} from './linkParse';
export type { AnswerMode, Segment, ExtractUrlOutcome, ParseResult } from './linkParse';
export { useLinkParse } from './useLinkParse';
export type { LinkParseState, LinkParseStatus } from './useLinkParse';
export { useConvert } from './useConvert';
export type { ConvertState, ConvertStatus, UseConvert } from './useConvert';
export { downloadAndSave, outputFileName, dirLabel, FORMAT_EXTENSIONS } from './convert';
export type { ConvertRequest } from './convert';
export { useTemplates } from './useTemplates';
export type { UseTemplates } from './useTemplates';
export { notifyTemplatesUpdated, TEMPLATES_UPDATED_EVENT } from './templateEvents';
export type { TemplateSelection } from './templateEvents';
export { TemplatePicker } from './TemplatePicker';
export type { TemplatePickerProps } from './TemplatePicker';
export { TemplateCard } from './TemplateCard';
export type { TemplateCardProps } from './TemplateCard';
export { useTemplateEditor } from './useTemplateEditor';
