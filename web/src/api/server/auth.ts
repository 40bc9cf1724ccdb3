// Token refresh and the user's profile.

/** The body of POST refreshToken (sent without a bearer). */
export interface RefreshTokenRequest {
  /** The access token the refused request carried ("" when it had none). */
  token: string;
  refreshToken: string;
  deviceId: string;
}

/** The pair the refresh answer carries, in either of its two shapes. */
export interface RefreshTokenAnswer {
  data?: { access_token?: unknown; refresh_token?: unknown } | null;
  access_token?: unknown;
  token?: unknown;
  refresh_token?: unknown;
}

/** A session's token pair as the page keeps it. */
export interface TokenPair {
  token: string;
  refreshToken: string;
}

/** The user's basic profile: `data` of GET userInfo (fields as the server sends them). */
export interface UserInfo {
  id?: number | string;
  username?: string;
  phone?: string;
  /** The image address. */
  avatar?: string;
}
