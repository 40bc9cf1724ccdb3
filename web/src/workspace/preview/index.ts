import { createElement } from 'react';

export function MarkdownPreview({ content }: { content: string }) {
  return createElement('div', { className: 'md-preview' }, content);
}
