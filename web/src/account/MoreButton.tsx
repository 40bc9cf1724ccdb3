import type { PagedList } from './usePagedList';

/** The next page of a list, while the server may have one. */
export function MoreButton({ list }: { list: PagedList<unknown> }) {
  if (!list.hasMore) return null;
  return (
    <button type="button" className="account-more" disabled={list.loadingMore} onClick={list.loadMore}>
      {list.loadingMore ? '加载中…' : '加载更多'}
    </button>
  );
}
