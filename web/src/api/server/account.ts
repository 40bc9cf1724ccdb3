// Sign-in and account: what the account endpoints answer (fields the client reads).

/** `data` of "/v11/get-login-token". */
export interface LoginTokenData {
  login_token?: unknown;
}

/** Membership and achievements inside the profile. */
export interface AccountViewData {
  memberType?: string;
  titleText?: string;
  subText?: string;
  dateText?: string;
  convertedCount?: number;
  savedHours?: number;
}

/** `data` of "/v11/get-user-info". */
export interface UserProfile {
  id?: number | string;
  username?: string;
  phone?: string;
  avatar?: string;
  created_date?: string;
  account_view_data?: AccountViewData | null;
}

/** `data` of "/v11/upload-avatar". */
export interface AvatarUploadData {
  avatar?: unknown;
}

/** One element of the `data` array of "/v11/get-order-list". */
export interface OrderRecord {
  id: number | string;
  order_number?: string;
  description?: string;
  type_text?: string;
  money?: number | string;
  order_time?: string;
  status_text?: string;
}

/** One element of `data.list` of "/v11/my-convert-record". */
export interface ConvertRecord {
  id: number | string;
  display_name?: string;
  channel?: string;
  convert_time?: string;
  convert_type?: string;
  remote_file_name?: string;
}

/** `data` of "/v11/my-convert-record". */
export interface ConvertRecordPage {
  list?: ConvertRecord[];
}
