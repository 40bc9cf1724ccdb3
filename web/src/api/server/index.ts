// The product server's interface: its paths and, per area, the request and
// answer types (one file per area, each owned by the feature that uses it).
export { paths } from './paths';
export type { ApiEnvelope } from './envelope';
export type { RefreshTokenRequest, RefreshTokenAnswer, TokenPair, UserInfo } from './auth';
export type { TrackingEvent } from './tracking';
export type {
  RawSegment,
  ParseResult,
  ExtractUrlRequest,
  ConvertRequestBody,
  ConvertAnswerData,
  UserTemplate,
  OfficialTemplate,
  TemplateListData,
  DeleteTemplateRequest,
} from './workspace';
export type {
  LoginTokenData,
  AccountViewData,
  UserProfile,
  AvatarUploadData,
  OrderRecord,
  ConvertRecord,
  ConvertRecordPage,
} from './account';
