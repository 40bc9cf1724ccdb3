import { useCallback, useRef, useState } from 'react';

export interface PagedList<T> {
  /** The rows so far; null until the first page has come. */
  items: T[] | null;
  loading: boolean;
  hasMore: boolean;
  loadingMore: boolean;
  /** Loads the first page unless it has already come (asked again while it is still on its way). */
  load: () => void;
  /** Appends the next page. */
  loadMore: () => void;
}

/**
 * A list the server hands out page by page. `fetchPage` answers null when the
 * server gives nothing; `isFull` tells from a page (and the first one) whether
 * another may follow. A failed request counts as an empty page.
 */
export function usePagedList<T>(
  fetchPage: ((page: number) => Promise<T[] | null>) | null,
  isFull: (page: T[], first: T[]) => boolean,
): PagedList<T> {
  const [items, setItems] = useState<T[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [hasMore, setHasMore] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const state = useRef({ items, page: 1, first: [] as T[], loadingMore: false, fetchPage, isFull });
  Object.assign(state.current, { items, fetchPage, isFull });

  const load = useCallback(() => {
    const { fetchPage: fetch, items: loaded } = state.current;
    if (loaded !== null || !fetch) return;
    setLoading(true);
    fetch(1)
      .catch(() => null)
      .then((rows) => {
        const list = rows ?? [];
        Object.assign(state.current, { page: 1, first: list });
        setItems(list);
        setHasMore(list.length > 0 && state.current.isFull(list, list));
        setLoading(false);
      });
  }, []);

  const loadMore = useCallback(() => {
    const s = state.current;
    if (s.loadingMore || s.items === null || !s.fetchPage) return;
    s.loadingMore = true;
    setLoadingMore(true);
    const page = s.page + 1;
    s.fetchPage(page)
      .catch(() => null)
      .then((rows) => {
        const list = rows ?? [];
        s.page = page;
        s.loadingMore = false;
        setItems((old) => [...(old ?? []), ...list]);
        setHasMore(list.length > 0 && s.isFull(list, s.first));
        setLoadingMore(false);
      });
  }, []);

  return { items, loading, hasMore, loadingMore, load, loadMore };
}
