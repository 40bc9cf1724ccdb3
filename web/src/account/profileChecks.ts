// Checks made before a profile change leaves the page.

export const AVATAR_TYPES = ['image/jpeg', 'image/png', 'image/gif'] as const;
export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;

/** The error text for a typed user name (already trimmed), or null when it may be sent. */
export function usernameError(name: string): string | null {
  const length = [...name].length;
  if (length < 2 || length > 20) return '用户名长度应在2-20个字符之间';
  if (!/^[\u4e00-\u9fa5A-Za-z0-9]+$/.test(name)) return '用户名只能包含中文、英文字母和数字';
  return null;
}

/** The error text for a chosen avatar file, or null when it may be uploaded. */
export function avatarError(file: { type: string; size: number }): string | null {
  if (!(AVATAR_TYPES as readonly string[]).includes(file.type)) return '请选择 JPG、PNG 或 GIF 图片';
  if (file.size > AVATAR_MAX_BYTES) return '图片大小不能超过2MB';
  return null;
}
