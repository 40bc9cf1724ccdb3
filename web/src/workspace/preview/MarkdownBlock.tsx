import { memo } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { PreviewCode } from './PreviewCode';
import { PreviewPre } from './PreviewPre';

// Module constants, so that an unchanged block compares equal and is skipped.
const remarkPlugins = [remarkGfm, remarkMath];
const components: Components = { code: PreviewCode, pre: PreviewPre };

export interface MarkdownBlockProps {
  source: string;
}

/**
 * One top-level block of the answer, rendered on its own: a change elsewhere
 * in the text leaves it (and its math, code and diagrams) untouched.
 * Raw HTML in the source stays text, and link addresses pass the renderer's
 * URL filter (javascript: and the like are dropped).
 */
export const MarkdownBlock = memo(function MarkdownBlock({ source }: MarkdownBlockProps) {
  return (
    <Markdown remarkPlugins={remarkPlugins} components={components}>
      {source}
    </Markdown>
  );
});
