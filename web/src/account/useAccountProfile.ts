import { useEffect, useRef, useState } from 'react';
import type { UserProfile } from '../api';
import { useSession } from '../session';
import { accountApi } from './accountApi';
import type { AccountAuth } from './accountApi';
import { avatarError, usernameError } from './profileChecks';

export type Notice = { kind: 'success' | 'error'; text: string };
export type BusyAction = 'username' | 'avatar' | null;

const NETWORK_TEXT = '网络开小差了，请重试';

function sessionFields(profile: UserProfile) {
  const fields: Record<string, unknown> = {};
  for (const key of ['id', 'username', 'phone', 'avatar'] as const) {
    if (profile[key] !== undefined) fields[key] = profile[key];
  }
  return fields;
}

/** The account overlay's profile: loaded at open and on every new token, renamed, and given a new avatar. */
export function useAccountProfile() {
  const { token, clearAuth, updateAuthUser } = useSession();
  const [profile, setProfile] = useState<UserProfile | null>(null);
  const [loading, setLoading] = useState(true);
  const [editorOpen, setEditorOpen] = useState(false);
  const [typedName, setTypedName] = useState('');
  const [busy, setBusy] = useState<BusyAction>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const latest = useRef({ profile, busy, updateAuthUser, clearAuth });
  Object.assign(latest.current, { profile, busy, updateAuthUser, clearAuth });
  const auth = (): AccountAuth => ({ token, onUnauthorized: latest.current.clearAuth });

  useEffect(() => {
    if (!token) {
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    accountApi
      .fetchUserInfo({ token, onUnauthorized: () => latest.current.clearAuth() })
      .then((loaded) => {
        if (!live || !loaded) return;
        setProfile(loaded);
        latest.current.updateAuthUser(sessionFields(loaded));
      })
      .catch(() => {})
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [token]);

  // One change at a time: `kind` is busy while `request` runs; `accept` takes
  // a successful answer in and says whether it was one; the answer's message shows.
  const change = async <R extends { success: boolean; message: string }>(
    kind: NonNullable<BusyAction>,
    request: () => Promise<R>,
    accept: (result: R) => boolean,
  ) => {
    setBusy(kind);
    latest.current.busy = kind;
    try {
      const result = await request();
      setNotice({ kind: accept(result) ? 'success' : 'error', text: result.message });
    } catch {
      setNotice({ kind: 'error', text: NETWORK_TEXT });
    } finally {
      setBusy(null);
      latest.current.busy = null;
    }
  };

  const openEditor = () => {
    setTypedName(profile?.username ?? '');
    setNotice(null);
    setEditorOpen(true);
  };

  const submitName = async () => {
    if (!token || latest.current.busy) return;
    const name = typedName.trim();
    const error = usernameError(name);
    if (error) {
      setNotice({ kind: 'error', text: error });
      return;
    }
    if (name === (latest.current.profile?.username ?? '')) {
      setEditorOpen(false);
      return;
    }
    await change('username', () => accountApi.updateUsername(auth(), name), (result) => {
      if (!result.success) return false;
      setProfile((old) => ({ ...(old ?? {}), username: name }));
      latest.current.updateAuthUser({ username: name });
      setEditorOpen(false);
      return true;
    });
  };

  const changeAvatar = async (file: File) => {
    if (!token || latest.current.busy) return;
    const error = avatarError(file);
    if (error) {
      setNotice({ kind: 'error', text: error });
      return;
    }
    setNotice(null);
    await change('avatar', () => accountApi.uploadAvatar(auth(), file), ({ success, avatar }) => {
      if (!success || !avatar) return false;
      setProfile((old) => ({ ...(old ?? {}), avatar }));
      latest.current.updateAuthUser({ avatar });
      return true;
    });
  };

  return {
    profile,
    loading,
    editorOpen,
    typedName,
    setTypedName,
    busy,
    notice,
    openEditor,
    closeEditor: () => setEditorOpen(false),
    submitName,
    changeAvatar,
  };
}
