import { lazy, type ComponentType } from 'react';
import type { MarkdownPreviewProps } from './preview';

// The preview's renderer (Markdown, math typesetting, code highlighting and
// their styles) is a chunk of its own, fetched when an answer is first shown.
// A chunk that cannot be loaded leaves the preview empty.
const load = () => import('./preview');

export const MarkdownPreview = lazy<ComponentType<MarkdownPreviewProps>>(() =>
  load().then(
    (m) => ({ default: m.MarkdownPreview }),
    () => ({ default: () => null }),
  ),
);
