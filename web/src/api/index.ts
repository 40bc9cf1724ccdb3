// Public surface of this feature; other features import only from here.
export { apiBaseUrl, apiFetch, onTokensRefreshed } from './apiFetch';
export type { OnUnauthorized } from './apiFetch';
export { getToken, getRefreshToken, saveTokens, clearTokens } from './authStore';
export { getDeviceId, makeDeviceId, makeUniqueId } from './deviceId';
export { readTokenPair } from './readTokenPair';
export { paths } from './server';
export type { ApiEnvelope, RefreshTokenRequest, RefreshTokenAnswer, TokenPair, UserInfo, TrackingEvent } from './server';
export type {
  LoginTokenData,
  AccountViewData,
  UserProfile,
  AvatarUploadData,
  OrderRecord,
  ConvertRecord,
  ConvertRecordPage,
} from './server';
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
} from './server';
