import { useCallback, useRef, useState } from 'react';

export interface AccountList<T> {
  /** The rows; null until they have come. */
  items: T[] | null;
  loading: boolean;
  /** Asks for the list unless it has already come (asked again while it is still on its way). */
  load: () => void;
}

/**
 * One list of the overlay: its first page only, asked for when its tab is
 * first chosen. `fetchFirst` answers null when the server gives nothing; a
 * failed request counts as an empty list.
 */
export function useAccountList<T>(fetchFirst: (() => Promise<T[] | null>) | null): AccountList<T> {
  const [items, setItems] = useState<T[] | null>(null);
  const [loading, setLoading] = useState(false);
  const latest = useRef({ items, fetchFirst });
  Object.assign(latest.current, { items, fetchFirst });

  const load = useCallback(() => {
    const { fetchFirst: fetch, items: loaded } = latest.current;
    if (loaded !== null || !fetch) return;
    setLoading(true);
    fetch()
      .catch(() => null)
      .then((rows) => {
        setItems(rows ?? []);
        setLoading(false);
      });
  }, []);

  return { items, loading, load };
}
