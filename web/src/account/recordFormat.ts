import type { FormatKey } from '../platform';
import type { ConvertRecord } from '../api';

/** The format an export record most likely has, from its type and file name. */
export function recordFormat(record: Pick<ConvertRecord, 'convert_type' | 'remote_file_name'>): FormatKey {
  const text = `${record.convert_type ?? ''} ${record.remote_file_name ?? ''}`.toLowerCase();
  if (text.includes('pdf')) return 'pdf';
  if (['excel', 'xlsx', 'xls'].some((s) => text.includes(s))) return 'excel';
  if (['image', '图片', 'png', 'jpg'].some((s) => text.includes(s))) return 'image';
  if (text.includes('markdown') || text.endsWith('.md')) return 'md';
  return 'word';
}

/** "¥ " and the amount with two decimals; an amount that is not a number stays as it came. */
export function formatMoney(money: number | string | undefined): string {
  const value = typeof money === 'number' ? money : typeof money === 'string' && money.trim() !== '' ? Number(money) : NaN;
  return `¥ ${Number.isFinite(value) ? value.toFixed(2) : (money ?? '')}`;
}
