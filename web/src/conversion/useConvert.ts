import { useCallback, useEffect, useRef, useState } from 'react';
import type { FormatKey, SavedFile } from '../platform';
import { useSession } from '../session';
import { trackEvent } from '../tracking';
import { answerMessage } from './answerMessage';
import { downloadAndSave, postConvert } from './convert';
import type { ConvertRequest } from './convert';

export type ConvertStatus = 'idle' | 'loading' | 'success' | 'error';

export interface ConvertState {
  status: ConvertStatus;
  error: string | null;
  insufficientQuota: boolean;
  result: SavedFile | null;
  downloadIssue: { url: string; format: FormatKey } | null;
}

export interface UseConvert extends ConvertState {
  convert: (request: ConvertRequest) => Promise<void>;
  retryDownload: () => Promise<void>;
  reset: () => void;
  clearResult: () => void;
}

export const DOWNLOAD_FAILED = '文件已生成，但下载失败';
export const CONVERT_FAILED = '转换失败，请重试';
export const NETWORK_FAILED = '网络请求失败，请检查网络后重试';
const QUOTA_USED_UP = 4003;
const BACK_TO_IDLE_MS = 1500;

const initial: ConvertState = { status: 'idle', error: null, insufficientQuota: false, result: null, downloadIssue: null };

function fileUrl(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { success, data } = answer as { success?: unknown; data?: { url?: unknown } | null };
  const url = success === true && typeof data === 'object' && data !== null ? data.url : null;
  return typeof url === 'string' && url !== '' ? url : null;
}

/** Runs conversions for one view: request, download, save; holds the latest outcome. */
export function useConvert(): UseConvert {
  const { token, clearAuth } = useSession();
  const [state, setState] = useState<ConvertState>(initial);
  const issue = useRef<ConvertState['downloadIssue']>(null);
  issue.current = state.downloadIssue;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelTimer = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  const succeed = useCallback(
    (result: SavedFile) => {
      setState({ status: 'success', error: null, insufficientQuota: false, result, downloadIssue: null });
      cancelTimer();
      timer.current = setTimeout(() => {
        timer.current = null;
        setState((s) => ({ ...s, status: 'idle' }));
      }, BACK_TO_IDLE_MS);
    },
    [cancelTimer],
  );

  useEffect(() => cancelTimer, [cancelTimer]);

  const convert = useCallback(
    async (request: ConvertRequest) => {
      if (!token) return;
      const { format } = request;
      cancelTimer();
      setState({ ...initial, status: 'loading' });
      trackEvent('desktop_convert', { format });
      let answer: unknown;
      try {
        const response = await postConvert(request, token, clearAuth);
        answer = await response.json();
      } catch {
        setState({ ...initial, status: 'error', error: NETWORK_FAILED });
        trackEvent('desktop_convert_fail', { format, reason: 'network' });
        return;
      }
      const url = fileUrl(answer);
      if (url !== null) {
        try {
          const saved =
            request.downloadDir === undefined
              ? await downloadAndSave(url, format)
              : await downloadAndSave(url, format, request.downloadDir);
          succeed(saved);
          trackEvent('desktop_convert_success', { format });
        } catch {
          setState({ ...initial, status: 'error', error: DOWNLOAD_FAILED, downloadIssue: { url, format } });
          trackEvent('desktop_convert_fail', { format, reason: 'download' });
        }
        return;
      }
      if ((answer as { code?: unknown } | null)?.code === QUOTA_USED_UP) {
        setState({ ...initial, status: 'error', insufficientQuota: true });
        trackEvent('desktop_convert_fail', { format, reason: 'quota' });
        return;
      }
      setState({ ...initial, status: 'error', error: answerMessage(answer, CONVERT_FAILED) });
      trackEvent('desktop_convert_fail', { format, reason: 'server' });
    },
    [token, clearAuth, cancelTimer, succeed],
  );

  const retryDownload = useCallback(async () => {
    const pending = issue.current;
    if (!pending) return;
    cancelTimer();
    setState((s) => ({ ...s, status: 'loading', error: DOWNLOAD_FAILED, result: null }));
    try {
      succeed(await downloadAndSave(pending.url, pending.format));
    } catch {
      setState((s) => ({ ...s, status: 'error', error: DOWNLOAD_FAILED, result: null, insufficientQuota: false }));
    }
  }, [cancelTimer, succeed]);

  const reset = useCallback(() => {
    cancelTimer();
    setState(initial);
  }, [cancelTimer]);

  const clearResult = useCallback(() => setState((s) => ({ ...s, result: null })), []);

  return { ...state, convert, retryDownload, reset, clearResult };
}
