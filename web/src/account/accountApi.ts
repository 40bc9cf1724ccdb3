// The account overlay's server calls.
import { apiFetch, paths } from '../api';
import type { ApiEnvelope, AvatarUploadData, ConvertRecordPage, OrderRecord, UserProfile } from '../api';

/** Who is asking: the session's token and what to do when it cannot be renewed. */
export interface AccountAuth {
  token: string;
  onUnauthorized: () => void | Promise<void>;
}

export interface ChangeResult {
  success: boolean;
  message: string;
}

export interface AvatarResult extends ChangeResult {
  avatar?: string;
}

const NETWORK_TEXT = '网络开小差了，请重试';

// Null for a body that is not a JSON object.
async function envelopeOf<T>(response: { json<U>(): Promise<U> }): Promise<ApiEnvelope<T> | null> {
  try {
    const body = await response.json<ApiEnvelope<T>>();
    return typeof body === 'object' && body !== null ? body : null;
  } catch {
    return null;
  }
}

const messageOr = (body: ApiEnvelope<unknown> | null, fallback: string) =>
  body && typeof body.message === 'string' && body.message !== '' ? body.message : fallback;

async function get<T>(path: string, auth: AccountAuth): Promise<ApiEnvelope<T> | null> {
  const response = await apiFetch(path, { method: 'GET' }, auth.token, auth.onUnauthorized);
  if (!response.ok) return null;
  const body = await envelopeOf<T>(response);
  return body && body.success === true ? body : null;
}

export const accountApi = {
  async fetchUserInfo(auth: AccountAuth): Promise<UserProfile | null> {
    const body = await get<UserProfile | null>(paths.userInfo, auth);
    return body?.data ?? null;
  },

  async updateUsername(auth: AccountAuth, newUsername: string): Promise<ChangeResult> {
    const response = await apiFetch(
      paths.updateUsername,
      { method: 'POST', body: JSON.stringify({ new_username: newUsername }) },
      auth.token,
      auth.onUnauthorized,
    );
    if (!response.ok) return { success: false, message: NETWORK_TEXT };
    const body = await envelopeOf<unknown>(response);
    const success = body?.success === true;
    return { success, message: messageOr(body, success ? '用户名修改成功' : '用户名修改失败，请重试') };
  },

  async uploadAvatar(auth: AccountAuth, file: File): Promise<AvatarResult> {
    const form = new FormData();
    form.append('avatar', file, file.name);
    const response = await apiFetch(paths.uploadAvatar, { method: 'POST', body: form }, auth.token, auth.onUnauthorized);
    if (!response.ok) return { success: false, message: NETWORK_TEXT };
    const body = await envelopeOf<AvatarUploadData | null>(response);
    const avatar = body?.data?.avatar;
    const success = body?.success === true && typeof avatar === 'string';
    return {
      success,
      message: messageOr(body, success ? '头像修改成功' : '头像上传失败，请重试'),
      ...(success ? { avatar: avatar as string } : {}),
    };
  },

  async fetchOrderList(auth: AccountAuth, page: number): Promise<OrderRecord[] | null> {
    const body = await get<unknown>(paths.orderList(page), auth);
    return body && Array.isArray(body.data) ? (body.data as OrderRecord[]) : null;
  },

  async fetchConvertRecords(auth: AccountAuth, page: number): Promise<ConvertRecordPage | null> {
    const body = await get<ConvertRecordPage | null>(paths.convertRecords(page), auth);
    return body?.data ?? null;
  },
};
