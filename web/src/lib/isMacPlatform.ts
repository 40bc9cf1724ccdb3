/**
 * The page counts as macOS when the user-agent text contains "Mac"
 * (case-sensitive). Read on every call; callers that want one answer for the
 * page's life keep the first one.
 */
export function isMacPlatform(): boolean {
  return typeof navigator !== 'undefined' && navigator.userAgent.includes('Mac');
}
