import type { FormatKey } from '../platform';

/** The formats in their display order, with the labels the user sees. */
export const formatOptions: readonly { key: FormatKey; label: string }[] = [
  { key: 'word', label: 'Word' },
  { key: 'pdf', label: 'PDF' },
  { key: 'image', label: '图片' },
  { key: 'excel', label: 'Excel' },
  { key: 'md', label: 'Markdown' },
];
