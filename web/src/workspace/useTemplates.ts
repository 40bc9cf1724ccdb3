import { useCallback, useEffect, useRef, useState } from 'react';
import { apiFetch, paths } from '../api';
import type { OfficialTemplate, TemplateListData, UserTemplate } from '../api';
import { useSession } from '../session';
import { TEMPLATES_UPDATED_EVENT } from '../conversion';

export interface UseTemplates {
  userTemplates: UserTemplate[];
  officialTemplates: OfficialTemplate[];
  fetchTemplates: () => Promise<void>;
  deleteTemplate: (id: string | number) => Promise<boolean>;
}

/** The user's and the official templates, loaded while signed in and after every update in this page. */
export function useTemplates(): UseTemplates {
  const { token, clearAuth } = useSession();
  const [userTemplates, setUserTemplates] = useState<UserTemplate[]>([]);
  const [officialTemplates, setOfficialTemplates] = useState<OfficialTemplate[]>([]);
  // Only a change of the token reloads the lists, not a new handler.
  const onUnauthorized = useRef(clearAuth);
  onUnauthorized.current = clearAuth;
  const signOut = useCallback(() => onUnauthorized.current(), []);

  const fetchTemplates = useCallback(async () => {
    if (!token) return;
    try {
      const response = await apiFetch(paths.wordTemplates, { method: 'GET' }, token, signOut);
      const answer = (await response.json()) as { success?: unknown; data?: TemplateListData | null } | null;
      if (answer?.success !== true) return;
      const data = answer.data ?? {};
      setUserTemplates(Array.isArray(data.userTemplates) ? data.userTemplates : []);
      setOfficialTemplates(Array.isArray(data.officialTemplates) ? data.officialTemplates : []);
    } catch {
      // The lists stay as they were.
    }
  }, [token, signOut]);

  const deleteTemplate = useCallback(
    async (id: string | number) => {
      if (!token) return false;
      try {
        const response = await apiFetch(
          paths.deleteWordTemplate,
          { method: 'POST', body: JSON.stringify({ template_id: id }) },
          token,
          signOut,
        );
        const answer = (await response.json()) as { success?: unknown } | null;
        if (answer?.success !== true) return false;
        setUserTemplates((list) => list.filter((t) => t.id !== id));
        return true;
      } catch {
        return false;
      }
    },
    [token, signOut],
  );

  useEffect(() => {
    void fetchTemplates();
    window.addEventListener(TEMPLATES_UPDATED_EVENT, fetchTemplates);
    return () => window.removeEventListener(TEMPLATES_UPDATED_EVENT, fetchTemplates);
  }, [fetchTemplates]);

  return { userTemplates, officialTemplates, fetchTemplates, deleteTemplate };
}
